/*
 * Tests TStringsViewer by setting lines, repainting its paint box, and driving it with mouse
 * events on the paint box and key clicks on its vertical scroll bar. A repaint rebuilds the link
 * areas of the visible lines, so each check of LinkAreas follows Show or a repaint after
 * scrolling. A selection made by dragging or by Ctrl+A is copied with Ctrl+C as lines that each
 * end in CRLF. SetUp puts "before" on the clipboard, so a copy that writes nothing can be
 * detected.
 */
#include "MouseSupport.h"
#include "controls/TSVCanvas.h"
#include "controls/TStringsViewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class StringsViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A monospaced font gives every character the same width, so a column maps to pixels
        // through CharWidth.
        QFont f("DejaVu Sans Mono");
        f.setPixelSize(12);
        viewer.SetFont(f);
        viewer.resize(400, 200);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        QGuiApplication::clipboard()->setText("before");
    }
    void Show(const std::vector<std::string>& lines)
    {
        viewer.SetLines(lines);
        // repaint paints at once, updating the link areas before the test reads them.
        viewer.PaintBox()->repaint();
    }
    // The point on the paint box of column col (1-based) in visible row row.
    QPoint At(int row, int col) const
    {
        // The +1 moves the point one pixel into the cell, so it falls on that column and row
        // rather than on a boundary.
        return QPoint((col - 1) * viewer.CharWidth() + 1, row * viewer.LineHeight() + 1);
    }
    void Drag(QPoint from, QPoint to)
    {
        Press(viewer.PaintBox(), from);
        MoveHeld(viewer.PaintBox(), to);
        Release(viewer.PaintBox(), to);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        // Ctrl is the default modifier, so Key(Qt::Key_C) is a copy.
        QTest::keyClick(viewer.VScrollBar(), key, mods);
    }
    QString Clipboard() const { return QGuiApplication::clipboard()->text(); }

    TStringsViewer viewer;
};

TEST_F(StringsViewerTest, LinkAreasAndClicks)
{
    Show({"see http://a.example/x ftp://f.example/y", "plain"});
    const auto& areas = viewer.LinkAreas();
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].Text, "http://a.example/x");
    EXPECT_EQ(areas[1].Text, "ftp://f.example/y");
    const int cw = viewer.CharWidth();
    EXPECT_EQ(areas[0].Left, 7 * cw) << "three blanks and \"see \" before it";
    EXPECT_EQ(areas[0].Right, areas[0].Left + 18 * cw);
    EXPECT_EQ(areas[0].Top, 0);
    // A link area is one line height tall, starting at the top of its visible row.
    EXPECT_EQ(areas[0].Bottom, viewer.LineHeight());

    std::vector<std::string> clicked;
    viewer.OnLinkClicked = [&](QObject* s, const std::string& link) {
        EXPECT_EQ(s, &viewer);
        clicked.push_back(link);
    };
    // A press and release inside the area reports the link text once, with the viewer as the
    // sender.
    Press(viewer.PaintBox(), QPoint(areas[0].Left + 2, 3));
    Release(viewer.PaintBox(), QPoint(areas[0].Left + 2, 3));
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], "http://a.example/x");

    // Column 5 of row 1 lies inside "plain", which holds no link.
    Press(viewer.PaintBox(), At(1, 5));
    Release(viewer.PaintBox(), At(1, 5));
    EXPECT_EQ(clicked.size(), 1u) << "no link there";
}

TEST_F(StringsViewerTest, ScrolledLinesMoveTheirAreas)
{
    Show({"one", "two http://a.example/2"});
    // After scrolling one line down, the second line is the first visible, so its area's Top
    // becomes 0. Scrolling two columns right then moves Left two characters to the left.
    viewer.VScrollBar()->setValue(1);
    viewer.PaintBox()->repaint();
    ASSERT_EQ(viewer.LinkAreas().size(), 1u);
    EXPECT_EQ(viewer.LinkAreas()[0].Top, 0);
    viewer.HScrollBar()->setValue(2);
    viewer.PaintBox()->repaint();
    EXPECT_EQ(viewer.LinkAreas()[0].Left, (7 - 2) * viewer.CharWidth());
}

TEST_F(StringsViewerTest, SelectAllCopiesEveryLine)
{
    Show({"first line", "", "third\twith tab"});
    Key(Qt::Key_A);
    EXPECT_TRUE(viewer.HasSelection());
    Key(Qt::Key_C);
    // Empty lines and tabs are copied as they are, with each line followed by CRLF. Tabs are not
    // expanded the way they are on screen.
    EXPECT_EQ(Clipboard(), "first line\r\n\r\nthird\twith tab\r\n");
}

TEST_F(StringsViewerTest, LongTextIsCopiedWhole)
{
    // Lines beyond 999 columns and a text beyond 30999 characters lose nothing.
    std::vector<std::string> lines;
    std::string expected;
    // Forty lines of 1500 letters plus their index make over 60000 characters.
    for (int i = 0; i < 40; ++i) {
        std::string line(1500, char('a' + i % 26));
        line += std::to_string(i);
        lines.push_back(line);
        expected += line + "\r\n";
    }
    Show(lines);
    Key(Qt::Key_A);
    Key(Qt::Key_X); // cutting only copies: the viewer is read-only
    // Comparing the sizes first gives a short failure message if the text was cut off.
    EXPECT_EQ(Clipboard().size(), qsizetype(expected.size()));
    EXPECT_EQ(Clipboard().toStdString(), expected);
    // All forty lines are still there after the cut.
    EXPECT_EQ(viewer.Lines().size(), 40u);
}

TEST_F(StringsViewerTest, SingleLineSelectionEitherDirection)
{
    Show({"abcdefghij"});
    Drag(At(0, 5), At(0, 9)); // columns 5..8 are characters 2..5
    const auto forward = viewer.HighlightedRange(0);
    Key(Qt::Key_C);
    const QString forwardText = Clipboard();
    // Dragging the other way gives the same highlighted range and text, so the two ends are put in
    // order before use.
    Drag(At(0, 9), At(0, 5));
    EXPECT_EQ(viewer.HighlightedRange(0), forward);
    Key(Qt::Key_C);
    EXPECT_EQ(Clipboard(), forwardText);
    EXPECT_EQ(forwardText, "bcde\r\n");
}

TEST_F(StringsViewerTest, MultiLineSelection)
{
    Show({"0123456789", "abcdefghij", "ABCDEFGHIJ"});
    Drag(At(0, 8), At(2, 6)); // from character 4 of the first line to character 2 of the last, included
    Key(Qt::Key_C);
    EXPECT_EQ(Clipboard(), "456789\r\nabcdefghij\r\nABC\r\n");
    // A middle line is highlighted whole: 0 to 13 covers the three blanks and ten characters.
    EXPECT_EQ(viewer.HighlightedRange(1), std::make_pair(0, 13));
}

TEST_F(StringsViewerTest, SelectionPastTheLastLineIsClamped)
{
    Show({"only"});
    // Ending at row 10, column 50 of a one-line text copies up to the end of the last line.
    Drag(At(0, 4), At(10, 50));
    Key(Qt::Key_C);
    EXPECT_EQ(Clipboard(), "only\r\n");
}

TEST_F(StringsViewerTest, EscapeDropsTheSelection)
{
    Show({"text"});
    Key(Qt::Key_A);
    // Escape is sent without Ctrl.
    QTest::keyClick(viewer.VScrollBar(), Qt::Key_Escape);
    EXPECT_FALSE(viewer.HasSelection());
    Key(Qt::Key_C);
    // With no selection, Ctrl+C leaves the clipboard as SetUp set it.
    EXPECT_EQ(Clipboard(), "before");
}

TEST_F(StringsViewerTest, NoLinesCopiesNothing)
{
    Show({});
    Key(Qt::Key_A);
    Key(Qt::Key_C);
    // Selecting all of an empty text copies nothing, not even a CRLF.
    EXPECT_EQ(Clipboard(), "before");
}

TEST_F(StringsViewerTest, TabsExpandToStopsOfEight)
{
    Show({"a\tb", "abcdefgh\tc"});
    // The three leading blanks count toward the tab stops. "a" ends at column 4, so the tab fills
    // to column 8. "abcdefgh" ends at column 11, so its tab fills to column 16.
    EXPECT_EQ(viewer.DisplayedLine(0), "   a    b");
    EXPECT_EQ(viewer.DisplayedLine(1), "   abcdefgh     c");
}

TEST_F(StringsViewerTest, ScrollRanges)
{
    int changes = 0;
    viewer.OnChange = [&](QObject*) { ++changes; };
    Show({"short"});
    // Setting lines calls OnChange once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(viewer.HScrollBar()->maximum(), 100) << "never below 100 columns";
    Show({std::string(150, 'x'), "y"});
    EXPECT_EQ(viewer.HScrollBar()->maximum(), 150);
    // Two lines give a vertical maximum of 2, and new lines put the view back at the top.
    EXPECT_EQ(viewer.VScrollBar()->maximum(), 2);
    EXPECT_EQ(viewer.VScrollBar()->value(), 0);
}

TEST_F(StringsViewerTest, ArrowKeysScroll)
{
    std::vector<std::string> lines(50, "line");
    Show(lines);
    // An arrow key without Ctrl scrolls by one line.
    QTest::keyClick(viewer.VScrollBar(), Qt::Key_Down);
    EXPECT_EQ(viewer.VScrollBar()->value(), 1);
    viewer.PaintBox()->repaint();
    // Scrolling leaves nothing highlighted in the first visible row.
    EXPECT_EQ(viewer.HighlightedRange(0), std::make_pair(0, 0));
}

TEST_F(StringsViewerTest, KeyAndMouseEventsForwarded)
{
    Show({"abc"});
    QChar pressed;
    int downs = 0, ups = 0, mouseDowns = 0, clicks = 0;
    viewer.OnKeyPress = [&](QObject* s, QChar& k) {
        EXPECT_EQ(s, &viewer);
        pressed = k;
    };
    viewer.OnKeyDown = [&](QObject*, int&, Qt::KeyboardModifiers) { ++downs; };
    viewer.OnKeyUp = [&](QObject*, int&, Qt::KeyboardModifiers) { ++ups; };
    viewer.OnMouseDown = [&](QObject* s, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        EXPECT_EQ(s, &viewer);
        EXPECT_TRUE(viewer.Selecting()) << "after the viewer's own handling";
        ++mouseDowns;
    };
    viewer.OnClick = [&](QObject*) { ++clicks; };
    Key(Qt::Key_A);
    // Ctrl+A reaches OnKeyPress as control character 1.
    EXPECT_EQ(pressed.unicode(), 1);
    EXPECT_EQ(downs, 2) << "Ctrl, then A";
    EXPECT_EQ(ups, 2);
    // A press and release without movement calls OnMouseDown once, after the viewer has started
    // selecting, and OnClick once.
    Press(viewer.PaintBox(), At(0, 4));
    Release(viewer.PaintBox(), At(0, 4));
    EXPECT_EQ(mouseDowns, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(StringsViewerTest, LinksDrawnBlueUnderlined)
{
    viewer.SetColor(Qt::white);
    Show({"http://a.example/"});
    const auto area = viewer.LinkAreas().at(0);
    const QImage img = viewer.PaintBox()->grab().toImage();
    bool blue = false;
    // Only the link's own area is searched for pure blue pixels.
    for (int x = area.Left; x < area.Right && !blue; ++x)
        for (int y = area.Top; y < area.Bottom && !blue; ++y)
            blue = img.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_TRUE(blue);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::white)) << "the blanks in front in Color";
}

} // namespace
