/*
 * Checks that FontSpec turns a point size into a negative pixel height at the current pixels per
 * inch, and back, rounding to the nearest whole number.
 */
#include "platform/FontSpec.h"

#include <gtest/gtest.h>

TEST(FontSpec, SizeAndHeightFollowPixelsPerInch)
{
    FontSpec f;
    f.SetPixelsPerInch(96);
    f.SetSize(10);
    // At 96 pixels per inch, 10 * 96 / 72 = 13.33 rounds to 13, and the height is negative. At
    // 120, 10 * 120 / 72 = 16.67 rounds to 17.
    EXPECT_EQ(f.Height(), -13);
    EXPECT_EQ(f.Size(), 10);
    f.SetPixelsPerInch(120);
    f.SetSize(10);
    EXPECT_EQ(f.Height(), -17);
    f.SetHeight(-16);
    EXPECT_EQ(f.Size(), 10); // 16 * 72 / 120 = 9.6
}
