/*
 * Paints TRotateLabel over a plain green ground using an unantialiased 20-pixel font. It then
 * takes the bounding boxes of the ink, white and grey pixels to check where the caption and its 3D
 * shades land for each style and angle. Other tests check TLabelStyle directly: how out-of-range
 * angles are stored, which setters call OnChange, and copying through SetLabelStyle.
 */
#include "controls/TRotateLabel.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const QColor Ground(0, 160, 0);
const QColor Ink(0, 0, 0);
// White and grey are the light and dark shades the tests expect by default.
const QColor White(255, 255, 255);
const QColor Grey(128, 128, 128);

// The bounding box of the pixels of one colour.
QRect Box(const QImage& img, const QColor& c)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c)
                r |= QRect(x, y, 1, 1);
    return r;
}

class RotateLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont f = label.font();
        f.setFamily("DejaVu Sans");
        f.setPixelSize(20);
        f.setStyleStrategy(QFont::NoAntialias); // whole pixels, so colours can be told apart
        label.setFont(f);
        label.SetFontColor(Ink);
        label.SetCaption("HIH");
        label.resize(160, 120);
    }
    // The label painted over a plain ground, as it shows over its parent.
    QImage Picture()
    {
        // RGB32 has no alpha, so every pixel is either the ground or something the label painted.
        QImage img(label.size(), QImage::Format_RGB32);
        img.fill(Ground);
        // Passing only DrawChildren leaves out the window background, so the ground shows wherever
        // the label is transparent.
        label.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    }

    TRotateLabel label;
};

TEST_F(RotateLabelTest, AngleOutsideACircleBecomesZero)
{
    struct Row {
        const char* name;
        int written, stored;
    } rows[] = {{"full-circle", 360, 0}, {"negative", -10, 0}, {"last-degree", 359, 359}, {"quarter", 90, 90}};
    for (const Row& r : rows) {
        // Each row starts from 45, which shows that an out-of-range write stores 0 rather than
        // keeping the old angle.
        label.LabelStyle().SetAngle(45);
        label.LabelStyle().SetAngle(r.written);
        EXPECT_EQ(label.LabelStyle().Angle(), r.stored) << r.name;
    }
}

TEST_F(RotateLabelTest, RaisedShadesOnePixelEitherWay)
{
    const QImage img = Picture();
    const QRect ink = Box(img, Ink), white = Box(img, White), grey = Box(img, Grey);
    ASSERT_FALSE(ink.isEmpty());
    // In the raised style the white shade lies one pixel up and left of the ink, and the grey
    // shade one pixel down and right.
    EXPECT_EQ(white.topLeft(), ink.topLeft() - QPoint(1, 1));
    EXPECT_EQ(grey.bottomRight(), ink.bottomRight() + QPoint(1, 1));
    // Centred in the label.
    EXPECT_NEAR(ink.center().x(), 80, 2);
    EXPECT_NEAR(ink.center().y(), 60, 8);
}

TEST_F(RotateLabelTest, SunkenShadesTheOtherWay)
{
    // In A3dResit the shades swap sides: white lies below and to the right, grey above and to the
    // left.
    label.LabelStyle().SetAStyle3D(A3dResit);
    const QImage img = Picture();
    const QRect ink = Box(img, Ink);
    EXPECT_EQ(Box(img, White).bottomRight(), ink.bottomRight() + QPoint(1, 1));
    EXPECT_EQ(Box(img, Grey).topLeft(), ink.topLeft() - QPoint(1, 1));
}

TEST_F(RotateLabelTest, ShadowedCopyFiveRightFiveUp)
{
    label.LabelStyle().SetAStyle3D(A3dShadowed);
    const QImage img = Picture();
    const QRect ink = Box(img, Ink), grey = Box(img, Grey);
    // The shadowed style draws one grey copy 5 pixels right and 5 pixels up, and no white shade.
    EXPECT_EQ(grey.right(), ink.right() + 5);
    EXPECT_EQ(grey.top(), ink.top() - 5);
    EXPECT_TRUE(Box(img, White).isEmpty());
}

TEST_F(RotateLabelTest, OpaqueLabelSitsOnATurnedBox)
{
    label.SetColor(QColor(200, 0, 0));
    // An opaque label draws a filled box under the text and drops any 3D style back to A3dNormal.
    label.SetMyTransparent(false);
    const QImage img = Picture();
    EXPECT_EQ(label.LabelStyle().AStyle3D(), A3dNormal) << "an opaque label has no shades";
    EXPECT_TRUE(Box(img, White).isEmpty());
    EXPECT_TRUE(Box(img, Grey).isEmpty());
    const QRect box = Box(img, QColor(200, 0, 0)) | Box(img, Ink);
    const QFontMetrics fm(label.font());
    // The box is 10 pixels wider than the caption's advance and 7 pixels taller than the font
    // height, within one pixel.
    EXPECT_NEAR(box.width(), fm.horizontalAdvance("HIH") + 10, 1);
    EXPECT_NEAR(box.height(), fm.height() + 7, 1);
    // The box is centred on the label's middle, which is (80, 60) in a 160 x 120 label.
    EXPECT_EQ(label.BackgroundBox().boundingRect().center(), QPoint(80, 60));
}

TEST_F(RotateLabelTest, QuarterTurnRunsUpwardCentred)
{
    label.SetCaption("HIHIH");
    label.resize(120, 160);
    label.LabelStyle().SetAStyle3D(A3dNormal);
    label.LabelStyle().SetAngle(90);
    const QImage img = Picture();
    const QRect ink = Box(img, Ink);
    EXPECT_GT(ink.height(), ink.width()) << "the text stands upright";
    EXPECT_NEAR(ink.center().x(), 60, 8);
    EXPECT_NEAR(ink.center().y(), 80, 2);
    const QFontMetrics fm(label.font());
    // At 90 degrees the text origin lies half the font height left of the centre and half the
    // caption's advance below it, so the text starts at the bottom and runs upward.
    EXPECT_EQ(label.TextOrigin(), QPoint(60 - fm.height() / 2, 80 + fm.horizontalAdvance("HIHIH") / 2));
    // The first letter is at the bottom: the lowest row of ink is the left stem of the first H.
    label.SetCaption("L");
    label.LabelStyle().SetAngle(0);
    const QRect upright = Box(Picture(), Ink);
    label.LabelStyle().SetAngle(90);
    const QImage turned = Picture();
    const QRect l = Box(turned, Ink);
    // An upright L has its foot at the bottom right; turned a quarter left, the foot points up.
    EXPECT_EQ(l.width(), upright.height());
    // Counting ink on the box's top and bottom rows tells which end the L's stem lies along.
    int topInk = 0, bottomInk = 0;
    for (int x = l.left(); x <= l.right(); ++x) {
        topInk += turned.pixelColor(x, l.top()) == Ink;
        bottomInk += turned.pixelColor(x, l.bottom()) == Ink;
    }
    EXPECT_GT(bottomInk, topInk) << "the stem of the L lies along the bottom";
}

TEST_F(RotateLabelTest, LeftTopShadeHeldAtWhite)
{
    TLabelStyle& s = label.LabelStyle();
    int changes = 0;
    s.OnChange = [&] { ++changes; };
    // Each change of a shade calls OnChange once.
    s.SetAShadeLeftTop(QColor(0, 0, 255));
    EXPECT_EQ(changes, 1);
    // Holding the upper-left shade shows white instead of the stored blue, counts as one change,
    // and blocks later writes.
    s.SetAShadeLTSet(true);
    EXPECT_EQ(s.AShadeLeftTop(), White);
    EXPECT_EQ(changes, 2);
    s.SetAShadeLeftTop(QColor(255, 0, 0));
    EXPECT_EQ(s.AShadeLeftTop(), White) << "ignored while held";
    EXPECT_EQ(changes, 2);
    // Releasing the hold brings back the stored blue, not the red write that was ignored.
    s.SetAShadeLTSet(false);
    EXPECT_EQ(s.AShadeLeftTop(), QColor(0, 0, 255));
    EXPECT_EQ(changes, 3) << "the shade drawn changed back, so the label repaints";
    s.SetAShadeLTSet(true);
    s.SetAStyle3D(A3dShadowed);
    const int before = changes;
    s.SetAShadeLTSet(false);
    EXPECT_EQ(changes, before) << "no upper-left shade is drawn in this style";
}

TEST_F(RotateLabelTest, OffsetsRepaintOnlyWhenShadowed)
{
    TLabelStyle& s = label.LabelStyle();
    int changes = 0;
    s.OnChange = [&] { ++changes; };
    // The offsets only matter in the shadowed style, so this write calls no OnChange. The style
    // change and the vertical offset then count once each.
    s.SetAHShadeOffSet(3);
    EXPECT_EQ(changes, 0);
    s.SetAStyle3D(A3dShadowed);
    s.SetAVShadeOffSet(2);
    EXPECT_EQ(changes, 2);
}

TEST_F(RotateLabelTest, StyleAssignmentCopiesTheLook)
{
    TLabelStyle other;
    other.SetAngle(30);
    other.SetAStyle3D(A3dShadowed);
    other.SetAHShadeOffSet(2);
    other.SetAVShadeOffSet(3);
    other.SetAShadeRightBottom(QColor(1, 2, 3));
    other.SetAShadeLeftTop(QColor(4, 5, 6));
    // The label's own style is read back afterwards, which shows that every setting of other
    // reached it.
    label.SetLabelStyle(other);
    const TLabelStyle& s = label.LabelStyle();
    EXPECT_EQ(s.Angle(), 30);
    EXPECT_EQ(s.AStyle3D(), A3dShadowed);
    EXPECT_EQ(s.AHShadeOffSet(), 2);
    EXPECT_EQ(s.AVShadeOffSet(), 3);
    EXPECT_EQ(s.AShadeRightBottom(), QColor(1, 2, 3));
    EXPECT_EQ(s.AShadeLeftTop(), QColor(4, 5, 6));
}

} // namespace
