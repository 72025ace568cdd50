/*
 * Drives TGrabBar with synthetic mouse events and checks the geometry of the two windows it
 * divides. SetUp places a 4-pixel horizontal bar at y 100 inside a 200 x 300 parent, with WindowA
 * above it and WindowB below. While the mouse is held, a rubber-band shadow shows the new place
 * unless DragUpdate is set. On release the bar moves, WindowA ends at the bar and WindowB starts
 * below it while keeping its bottom edge, and OnMove is called once. Further tests cover drag
 * limits, thickness, window assignment, the vertical style and painting.
 */
#include "MouseSupport.h"
#include "controls/TGrabBar.h"

#include <QRubberBand>
#include <gtest/gtest.h>

namespace {

// A 200 x 300 window: WindowA above the bar at 100, WindowB below it.
class GrabBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(200, 300);
        // The parent is moved away from the origin so that global and local coordinates differ,
        // which tests DragArea's global values.
        parent.move(50, 40);
        a = new QWidget(&parent);
        a->setGeometry(0, 0, 200, 100);
        b = new QWidget(&parent);
        b->setGeometry(0, 104, 200, 196);
        bar = new TGrabBar(&parent);
        bar->setObjectName("GrabBar1");
        // WindowA's bottom at 100 and WindowB's top at 104 match the bar's 4-pixel thickness.
        bar->SetBounds(QRect(0, 100, 200, 4));
        bar->SetWindowA(a);
        bar->SetWindowB(b);
        parent.show();
    }
    // Drags the bar from its middle to parent coordinate y.
    void DragTo(int parentY, bool release = true)
    {
        // For a thickness of 4, row 2 is the bar's middle, so the bar's top ends 2 pixels above
        // the mouse.
        const QPoint start(10, 2);
        Press(bar, start);
        // The events go to the bar, so parent points are mapped into the bar's coordinates.
        MoveHeld(bar, bar->mapFrom(&parent, QPoint(10, parentY)));
        if (release)
            Release(bar, bar->mapFrom(&parent, QPoint(10, parentY)));
    }
    // The shadow is looked up by object name and may not exist yet.
    QRubberBand* Shadow() { return parent.findChild<QRubberBand*>("DragShadow"); }

    QWidget parent;
    QWidget* a;
    QWidget* b;
    TGrabBar* bar;
};

TEST_F(GrabBarTest, DropRefitsBothWindows)
{
    int moves = 0;
    bar->OnMove = [&](QObject* s) {
        ++moves;
        EXPECT_EQ(s, bar);
    };
    DragTo(122); // the bar's middle at 122 puts its top at 120
    EXPECT_EQ(bar->y(), 120);
    EXPECT_EQ(a->geometry(), QRect(0, 0, 200, 120));
    // 124 = 120 + 4, the bar's thickness.
    EXPECT_EQ(b->y(), 124);
    EXPECT_EQ(b->y() + b->height(), 300) << "WindowB keeps its bottom edge";
    EXPECT_EQ(moves, 1);
    // After the drop no drag rectangle or drag state remains.
    EXPECT_TRUE(bar->DragRect().isEmpty());
    EXPECT_FALSE(bar->Dragging());
}

TEST_F(GrabBarTest, DragIsHeldInsideBothWindows)
{
    Press(bar, QPoint(10, 2));
    const QPoint origin = parent.mapToGlobal(QPoint(0, 0));
    // DragArea is in global coordinates, which is why the parent's mapped origin is added.
    EXPECT_EQ(bar->DragArea().top(), origin.y() + 2) << "top of WindowA + T div 2";
    EXPECT_EQ(bar->DragArea().bottom() + 1, origin.y() + 300 - 1) << "bottom of WindowB - (T div 2 - 1)";
    // A mouse at y 900 is held back, so the rectangle's top is 296: its middle sits at the lower
    // limit of 298.
    MoveHeld(bar, bar->mapFrom(&parent, QPoint(10, 900)));
    EXPECT_EQ(bar->DragRect().top(), 298 - 2);
    // Above the parent, the top stops at 0, which is WindowA's top.
    MoveHeld(bar, bar->mapFrom(&parent, QPoint(10, -50)));
    EXPECT_EQ(bar->DragRect().top(), 0);
    // The release is at bar point (10, 2), yet the bar ends at 0, so the drop uses the last drag
    // rectangle.
    Release(bar, QPoint(10, 2));
    EXPECT_EQ(bar->y(), 0);
    EXPECT_EQ(a->height(), 0);
}

TEST_F(GrabBarTest, ShadowMovesUntilRelease)
{
    DragTo(160, false);
    ASSERT_NE(Shadow(), nullptr);
    EXPECT_TRUE(Shadow()->isVisible());
    // A mouse at 160 puts the shadow's top at 158. The shadow has the bar's full width and
    // thickness in parent coordinates.
    EXPECT_EQ(Shadow()->geometry(), QRect(0, 158, 200, 4));
    EXPECT_EQ(bar->y(), 100) << "nothing but the shadow moves";
    EXPECT_EQ(a->height(), 100);
    Release(bar, bar->mapFrom(&parent, QPoint(10, 160)));
    EXPECT_FALSE(Shadow()->isVisible());
    EXPECT_EQ(bar->y(), 158);
    EXPECT_EQ(a->height(), 158);
}

TEST_F(GrabBarTest, DragUpdateMovesWindowsWithTheMouse)
{
    // With DragUpdate the windows follow each move, so they are checked before the release.
    bar->DragUpdate = true;
    DragTo(60, false);
    EXPECT_EQ(bar->y(), 58);
    EXPECT_EQ(a->height(), 58);
    // 62 = 58 + 4.
    EXPECT_EQ(b->y(), 62);
    EXPECT_TRUE(Shadow() == nullptr || !Shadow()->isVisible());
    Release(bar, bar->mapFrom(&parent, QPoint(10, 60)));
}

TEST_F(GrabBarTest, ClickWithoutMoveStillReportsMove)
{
    int moves = 0;
    bar->OnMove = [&](QObject*) { ++moves; };
    Press(bar, QPoint(10, 2));
    // A left press and release without a move still counts as one move and leaves the bar where it
    // was.
    Release(bar, QPoint(10, 2));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(bar->y(), 100);
    Press(bar, QPoint(10, 2), Qt::RightButton);
    Release(bar, QPoint(10, 2), Qt::RightButton);
    EXPECT_EQ(moves, 1) << "only drags with the left button";
}

TEST_F(GrabBarTest, ParentResizeRespansTheBar)
{
    // A resized parent stretches the bar to its new width, while the bar's y and the windows'
    // split stay as they were.
    parent.resize(260, 340);
    EXPECT_EQ(bar->geometry(), QRect(0, 100, 260, 4));
    EXPECT_EQ(a->height(), 100);
    EXPECT_EQ(b->y(), 104);
}

TEST_F(GrabBarTest, ThicknessWrites)
{
    struct Row {
        const char* name;
        int written, result;
    } rows[] = {{"negative-ignored", -1, 4}, {"same-ignored", 4, 4}, {"thicker", 6, 6}};
    for (const Row& r : rows) {
        // Writing -1 or the current 4 leaves the thickness unchanged.
        bar->SetThickness(r.written);
        EXPECT_EQ(bar->Thickness(), r.result) << r.name;
    }
    EXPECT_EQ(b->y(), 106) << "WindowB starts below the thicker bar";
}

TEST_F(GrabBarTest, WindowAssignmentsRefused)
{
    QWidget other(&parent);
    // SetWindowB refuses WindowA and the bar itself, while SetWindowA takes another child of the
    // parent.
    bar->SetWindowB(a);
    EXPECT_EQ(bar->WindowB(), b) << "already WindowA";
    bar->SetWindowB(bar);
    EXPECT_EQ(bar->WindowB(), b) << "the bar itself";
    bar->SetWindowA(&other);
    EXPECT_EQ(bar->WindowA(), &other);
}

TEST_F(GrabBarTest, DestroyedWindowFallsBackToParent)
{
    // Deleting WindowA clears the bar's pointer, and the drag's top limit falls back to the
    // parent's top plus 2.
    delete a;
    EXPECT_EQ(bar->WindowA(), nullptr);
    Press(bar, QPoint(10, 2));
    EXPECT_EQ(bar->DragArea().top(), parent.mapToGlobal(QPoint(0, 0)).y() + 2);
    Release(bar, QPoint(10, 2));
}

TEST_F(GrabBarTest, VerticalStyleKeepsThickness)
{
    // A style switch makes the bar span the parent's height and changes the cursor, but the
    // thickness stays 4 in both directions.
    bar->SetStyle(gbVertical);
    EXPECT_EQ(bar->Thickness(), 4);
    EXPECT_EQ(bar->width(), 4);
    EXPECT_EQ(bar->height(), 300) << "spans the parent's height";
    EXPECT_EQ(bar->cursor().shape(), Qt::SplitHCursor);
    bar->SetStyle(gbHorizontal);
    EXPECT_EQ(bar->Thickness(), 4);
    EXPECT_EQ(bar->cursor().shape(), Qt::SplitVCursor);
}

TEST_F(GrabBarTest, VerticalDragSharesWidth)
{
    // A separate 300 x 100 parent with a vertical bar at x 100. Dragging the bar's middle to x 202
    // puts the bar at 200, makes WindowA 200 wide and runs WindowB from 204 to the right edge.
    QWidget p2;
    p2.resize(300, 100);
    auto* left = new QWidget(&p2);
    left->setGeometry(0, 0, 100, 100);
    auto* right = new QWidget(&p2);
    right->setGeometry(104, 0, 196, 100);
    auto* v = new TGrabBar(&p2);
    v->SetStyle(gbVertical);
    v->SetBounds(QRect(100, 0, 4, 100));
    v->SetWindowA(left);
    v->SetWindowB(right);
    p2.show();
    // (2, 10) lies in the middle column of the 4-pixel vertical bar.
    Press(v, QPoint(2, 10));
    MoveHeld(v, v->mapFrom(&p2, QPoint(202, 10)));
    Release(v, v->mapFrom(&p2, QPoint(202, 10)));
    EXPECT_EQ(v->x(), 200);
    EXPECT_EQ(left->width(), 200);
    EXPECT_EQ(right->x(), 204);
    EXPECT_EQ(right->x() + right->width(), 300);
}

TEST_F(GrabBarTest, PaintedFrameAndEdges)
{
    QPalette pal = bar->palette();
    // The frame colour comes from the Shadow role, so it is set to black to be known.
    pal.setColor(QPalette::Shadow, Qt::black);
    bar->setPalette(pal);
    bar->SetColor(QColor(0, 0, 200));
    // A thickness of 8 leaves room for the frame, the white and grey edges, and a middle row at 4.
    bar->SetThickness(8);
    const QImage img = bar->grab().toImage();
    const int w = img.width(), h = img.height();
    EXPECT_EQ(img.pixelColor(0, 4), QColor(Qt::black)) << "one-pixel frame";
    EXPECT_EQ(img.pixelColor(w - 1, 4), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(1, 4), QColor(255, 255, 255)) << "white left edge inside the frame";
    EXPECT_EQ(img.pixelColor(50, 1), QColor(255, 255, 255)) << "white top edge";
    EXPECT_EQ(img.pixelColor(w - 2, 4), QColor(128, 128, 128)) << "grey right edge";
    EXPECT_EQ(img.pixelColor(50, h - 2), QColor(128, 128, 128)) << "grey bottom edge";
    EXPECT_EQ(img.pixelColor(50, 4), QColor(0, 0, 200)) << "the middle in Color";
    // With no border and no 3D edges, the outermost column is painted in Color as well.
    bar->SetBorderStyle(bsNone);
    bar->SetCtl3D(false);
    const QImage flat = bar->grab().toImage();
    EXPECT_EQ(flat.pixelColor(0, 4), QColor(0, 0, 200));
}

} // namespace
