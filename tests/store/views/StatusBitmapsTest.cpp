/*
 * Checks that each of the 13 status-bitmap names loads a 16 by 16 pixmap, and that an unknown name
 * or a relative path gives a null pixmap.
 */
#include "store/views/StatusBitmaps.h"

#include <gtest/gtest.h>

TEST(StatusBitmaps, EveryNameLoadsAndOthersDoNot)
{
    ASSERT_EQ(StatusBitmapNames().size(), 13u);
    for (const auto& name : StatusBitmapNames()) {
        const QPixmap p = StatusBitmap(name);
        EXPECT_FALSE(p.isNull()) << name;
        EXPECT_EQ(p.size(), QSize(16, 16)) << name;
    }
    EXPECT_TRUE(StatusBitmap("MAIL_NOTHING").isNull());
    EXPECT_TRUE(StatusBitmap("../MAIL_READ").isNull());
}
