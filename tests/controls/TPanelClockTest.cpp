/*
 * Tests TPanelClock with its lock-key mask, time and resource values supplied by lambdas; a test
 * changes mask or resources and calls Tick to make the clock read them. The palette's Dark and
 * Light roles and the Color are set to known values, so bevel pixels can be matched. In clock mode
 * the panel shows a time cell and three lock-key cells. In resource mode it shows three percentage
 * cells. When clicks are allowed, a click switches the mode and swaps the two hints.
 */
#include "controls/TPanelClock.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor Field(10, 200, 30);
const QColor Shadow(60, 60, 60);
const QColor Light(250, 250, 250);

class PanelClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sources capture this, so a later change to mask or resources is what the next read
        // sees.
        clock.SetLockKeySource([this] { return mask; });
        // A fixed time makes the time text predictable.
        clock.SetTimeSource([] { return QTime(13, 5, 9); });
        clock.SetResourceSource([this] { return resources; });
        QPalette pal = clock.palette();
        pal.setColor(QPalette::Dark, Shadow);
        pal.setColor(QPalette::Light, Light);
        clock.setPalette(pal);
        clock.SetColor(Field);
        clock.move(0, 0);
        clock.show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&clock));
    }
    QImage Picture() { return clock.grab().toImage(); }

    TPanelClock clock;
    int mask = 0;
    // Three resource percentages, in the order the GDI, SYS and USR cells show them.
    std::array<int, 3> resources{0, 0, 0};
};

TEST_F(PanelClockTest, AlertLevelIsClamped)
{
    struct Row {
        const char* name;
        int written, stored;
    } rows[] = {{"above-hundred", 150, 100}, {"below-zero", -5, 0}, {"inside", 35, 35}, {"edge", 100, 100}};
    for (const Row& r : rows) {
        // Values outside 0..100 are clamped to the nearer end.
        clock.SetAlertLevel(r.written);
        EXPECT_EQ(clock.AlertLevel(), r.stored) << r.name;
    }
}

TEST_F(PanelClockTest, NeverNarrowerThanTheClock)
{
    // The clock keeps a width of at least 96, whether it is set through SetBounds or resize.
    clock.SetBounds(QRect(0, 0, 40, 16));
    EXPECT_EQ(clock.width(), 96);
    clock.resize(50, 16);
    EXPECT_EQ(clock.width(), 96);
}

TEST_F(PanelClockTest, CellColumnsAndGaps)
{
    // At 219 wide the panel holds the time cell 0..96 and three lock cells. Each cell is followed
    // by a one-pixel gap column in Field, and the last gap is column 218.
    clock.resize(219, 16);
    // Tick fills in the cells before they are read.
    clock.Tick();
    const auto cells = clock.Cells();
    ASSERT_EQ(cells.size(), 4u);
    const int ranges[4][2] = {{0, 96}, {97, 136}, {137, 176}, {177, 218}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cells[i].Rect.left(), ranges[i][0]) << i;
        // The second value of each range is the exclusive right end, which is where the gap column
        // lies.
        EXPECT_EQ(cells[i].Rect.left() + cells[i].Rect.width(), ranges[i][1]) << i;
        EXPECT_TRUE(cells[i].Drawn);
    }
    const QImage img = Picture();
    for (int gap : {96, 136, 176, 218})
        EXPECT_EQ(img.pixelColor(gap, 8), Field) << "gap column " << gap;
    // Lowered frame: shadow on the upper-left edges, light on the lower-right ones.
    for (int i = 0; i < 4; ++i) {
        const int l = ranges[i][0], r = ranges[i][1];
        EXPECT_EQ(img.pixelColor(l, 8), Shadow) << i;
        EXPECT_EQ(img.pixelColor(l + 5, 0), Shadow) << i;
        EXPECT_EQ(img.pixelColor(r - 1, 8), Light) << i;
        EXPECT_EQ(img.pixelColor(l + 5, 15), Light) << i;
        EXPECT_EQ(img.pixelColor(r - 1, 0), Light) << "upper-right corner takes the lower-right colour";
        EXPECT_EQ(img.pixelColor(l, 15), Light) << "lower-left corner takes the lower-right colour";
    }
}

TEST_F(PanelClockTest, RaisedAndNoBevel)
{
    // The raised bevel swaps the colours: light on the left edge and shadow on the right edge at
    // 95.
    clock.SetBevel(bvRaised);
    QImage img = Picture();
    EXPECT_EQ(img.pixelColor(0, 8), Light);
    EXPECT_EQ(img.pixelColor(95, 8), Shadow);
    // bvNone draws no frame, so the edge pixels show Field.
    clock.SetBevel(bvNone);
    img = Picture();
    EXPECT_EQ(img.pixelColor(0, 8), Field);
    EXPECT_EQ(img.pixelColor(95, 8), Field);
}

TEST_F(PanelClockTest, LockCellsShowTheKeysThatAreOn)
{
    clock.Tick();
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(clock.Cells()[i].Text.isEmpty());
    mask = 2; // Caps Lock goes on
    // The control's own 200 ms timer picks it up.
    for (int waited = 0; clock.LockMask() != 2 && waited < 2000; waited += 20)
        QTest::qWait(20);
    // Reaching 2 without a Tick shows that the control polls the source by itself.
    EXPECT_EQ(clock.LockMask(), 2);
    auto cells = clock.Cells();
    EXPECT_EQ(cells[1].Text, "");
    EXPECT_EQ(cells[2].Text, "CAPS");
    EXPECT_EQ(cells[3].Text, "");
    // A mask of 7 turns all three keys on.
    mask = 7;
    clock.Tick();
    cells = clock.Cells();
    EXPECT_EQ(cells[1].Text, "NUM");
    EXPECT_EQ(cells[3].Text, "SCRL");

    // The label really is drawn: the CAPS cell holds text pixels, the empty one none.
    mask = 2;
    clock.Tick();
    const QImage img = Picture();
    auto inked = [&](int l, int r) {
        // The cell's outer frame pixels are skipped, so only pixels inside the bevel count as ink.
        for (int x = l + 1; x < r - 1; ++x)
            for (int y = 1; y < 15; ++y)
                if (img.pixelColor(x, y) != Field)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(137, 176));
    // 97..136 is the NUM cell, which is empty with a mask of 2.
    EXPECT_FALSE(inked(97, 136));
}

TEST_F(PanelClockTest, TimeInTheLongFormatWithoutZone)
{
    clock.Tick();
    // Only the minutes and seconds of 13:05:09 are matched, and a limit of 20 characters leaves no
    // room for a zone name.
    EXPECT_TRUE(clock.TimeText().contains(":05:09")) << clock.TimeText().toStdString();
    EXPECT_LE(clock.TimeText().size(), 20);
    EXPECT_EQ(clock.Cells()[0].Text, clock.TimeText());
}

TEST_F(PanelClockTest, NarrowLockCellsAreNotDrawn)
{
    clock.resize(105, 16); // 1-pixel cells for NUM and CAPS, 3 pixels for SCRL
    const auto cells = clock.Cells();
    // A 1-pixel cell is skipped, while a 3-pixel one is still drawn.
    EXPECT_FALSE(cells[1].Drawn);
    EXPECT_FALSE(cells[2].Drawn);
    EXPECT_TRUE(cells[3].Drawn);
    EXPECT_EQ(cells[3].Rect.width(), 3);
}

TEST_F(PanelClockTest, ClickSwitchesModeAndHints)
{
    clock.SetHint("time");
    clock.Hint2 = "resources";
    // With AllowClick false, a click changes neither the mode nor the hint.
    clock.AllowClick = false;
    QTest::mouseClick(&clock, Qt::LeftButton, {}, QPoint(10, 8));
    EXPECT_EQ(clock.PanelMode(), pmClock);
    EXPECT_EQ(clock.Hint(), "time");

    clock.AllowClick = true;
    QTest::mouseClick(&clock, Qt::LeftButton, {}, QPoint(10, 8));
    // An allowed click switches to resources and swaps Hint with Hint2, and the tooltip follows
    // the new Hint.
    EXPECT_EQ(clock.PanelMode(), pmResources);
    EXPECT_EQ(clock.Hint(), "resources");
    EXPECT_EQ(clock.Hint2, "time");
    EXPECT_EQ(clock.toolTip(), "resources");
    // A second click switches back and swaps the hints again.
    QTest::mouseClick(&clock, Qt::LeftButton, {}, QPoint(10, 8));
    EXPECT_EQ(clock.PanelMode(), pmClock);
    EXPECT_EQ(clock.Hint(), "time");
}

TEST_F(PanelClockTest, ResourceCells)
{
    clock.SetPanelMode(pmResources);
    auto cells = clock.Cells();
    // In resource mode there are three cells, each showing 0% until Tick reads the source.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].Text, "GDI:0%");
    EXPECT_EQ(cells[1].Text, "SYS:0%");
    EXPECT_EQ(cells[2].Text, "USR:0%");
    // (219 - 3) / 3 = 72 pixels a cell, the last ending one pixel short of the edge.
    EXPECT_EQ(cells[0].Rect, QRect(0, 0, 72, 16));
    EXPECT_EQ(cells[1].Rect, QRect(73, 0, 72, 16));
    EXPECT_EQ(cells[2].Rect, QRect(146, 0, 72, 16));

    resources = {55, 12, 20};
    // Tick reads {55, 12, 20}. With the alert level at 20, only SYS at 12 is below it.
    clock.Tick();
    cells = clock.Cells();
    EXPECT_EQ(cells[0].Text, "GDI:55%");
    EXPECT_FALSE(cells[0].Alert);
    EXPECT_TRUE(cells[1].Alert);
    EXPECT_FALSE(cells[2].Alert) << "20 is not below the level of 20";
    // The default alert colour is red.
    EXPECT_EQ(clock.AlertFontColor(), QColor(Qt::red));

    // Switching the mode starts from zero again.
    clock.SetPanelMode(pmClock);
    clock.SetPanelMode(pmResources);
    // With no Tick after the switch, the value stays at the reset zero.
    EXPECT_EQ(clock.ResourceValues()[0], 0);
}

TEST_F(PanelClockTest, AlertFontWriterEndsMatching)
{
    QFont f("DejaVu Sans", 7);
    // Setting an alert font and colour turns font matching off.
    clock.SetAlertFont(f, Qt::blue);
    EXPECT_FALSE(clock.AlertMatchFont());
    EXPECT_EQ(clock.AlertFontColor(), QColor(Qt::blue));
    // Turning matching back on brings back the panel's font and red, dropping the blue.
    clock.SetAlertMatchFont(true);
    EXPECT_EQ(clock.AlertFontColor(), QColor(Qt::red));
    EXPECT_EQ(clock.AlertFont(), clock.font());
}

} // namespace
