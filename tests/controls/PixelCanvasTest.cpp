/*
 * Draws with PixelCanvas onto a 20 x 20 white image through a QPainter, then counts or samples
 * pixels. The tests show that a line leaves out its end point in every direction. They also show
 * that a rectangle, with its corners given in either order, is outlined in the pen colour and
 * filled in the brush colour, stopping one pixel inside its far corner.
 */
#include "controls/PixelCanvas.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Each Canvas starts white, so any pixel that is not white was painted by the drawing under test.
struct Canvas {
    QImage img{20, 20, QImage::Format_RGB32};
    Canvas() { img.fill(Qt::white); }
    template <typename F>
    void Draw(F f)
    {
        // The painter and the PixelCanvas live only for one Draw call, so the image is finished
        // and readable once Draw returns.
        QPainter p(&img);
        PixelCanvas c(p);
        c.PenColor = Qt::black;
        c.BrushColor = Qt::red;
        f(c);
    }
    int Count(const QColor& colour) const
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == colour;
        return n;
    }
    QColor At(int x, int y) const { return img.pixelColor(x, y); }
};

TEST(PixelCanvas, LinesLeaveOutTheirEndPoint)
{
    struct Row {
        const char* name;
        int x1, y1, x2, y2;
        int painted;
        QPoint first, excluded;
    } rows[] = {
        {"rightward", 2, 3, 6, 3, 4, {2, 3}, {6, 3}},    {"leftward", 6, 3, 2, 3, 4, {6, 3}, {2, 3}},
        {"downward", 4, 1, 4, 5, 4, {4, 1}, {4, 5}},     {"upward", 4, 9, 4, 5, 4, {4, 9}, {4, 5}},
        {"diagonal", 1, 15, 4, 12, 3, {1, 15}, {4, 12}}, {"single-step", 5, 5, 6, 5, 1, {5, 5}, {6, 5}},
        {"same-point", 5, 5, 5, 5, 0, {0, 0}, {5, 5}},
    };
    for (const Row& r : rows) {
        Canvas c;
        c.Draw([&](PixelCanvas& pc) { pc.Line(r.x1, r.y1, r.x2, r.y2); });
        // The number of black pixels is the number of steps. For example, (1, 15) to (4, 12) is
        // three diagonal steps, so three pixels are painted without the end.
        EXPECT_EQ(c.Count(Qt::black), r.painted) << r.name;
        // A line of zero length paints nothing, so there is no first pixel to check.
        if (r.painted) {
            EXPECT_EQ(c.At(r.first.x(), r.first.y()), QColor(Qt::black)) << r.name;
        }
        EXPECT_EQ(c.At(r.excluded.x(), r.excluded.y()), QColor(Qt::white)) << r.name;
    }
}

TEST(PixelCanvas, RectangleEdgesInsideItsCorner)
{
    Canvas c;
    c.Draw([](PixelCanvas& pc) { pc.Rectangle(10, 8, 2, 2); }); // corners in either order
    EXPECT_EQ(c.At(2, 2), QColor(Qt::black));
    EXPECT_EQ(c.At(9, 7), QColor(Qt::black));
    EXPECT_EQ(c.At(10, 5), QColor(Qt::white)) << "right edge lies inside x2";
    EXPECT_EQ(c.At(5, 8), QColor(Qt::white)) << "bottom edge lies inside y2";
    EXPECT_EQ(c.At(5, 5), QColor(Qt::red));
    // Corners (2, 2) and (10, 8) cover 8 x 6 pixels, because the far corner's column and row are
    // left out, and each of those pixels is either outline or fill.
    EXPECT_EQ(c.Count(Qt::black) + c.Count(Qt::red), 8 * 6);
}

} // namespace
