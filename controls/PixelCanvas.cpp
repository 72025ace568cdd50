/*
 * Draws through a QPainter using only one-pixel fills, so pen width and antialiasing do not change
 * where pixels land. x_ and y_ keep the current position from one LineTo to the next.
 */
#include "controls/PixelCanvas.h"

#include <algorithm>
#include <cstdlib>

PixelCanvas::PixelCanvas(QPainter& painter) : painter_(painter) {}

void PixelCanvas::MoveTo(int x, int y)
{
    x_ = x;
    y_ = y;
}

void PixelCanvas::LineTo(int x, int y)
{
    const int dx = std::abs(x - x_), dy = std::abs(y - y_);
    const int sx = x > x_ ? 1 : -1, sy = y > y_ ? 1 : -1;
    // A straight line is drawn as one fill. Going left from x_ = 10 to x = 4 fills x 5 to 10 and
    // leaves (4, y) out.
    if (dy == 0 && dx > 0) {
        const int from = sx > 0 ? x_ : x + 1;
        FillRect(from, y_, from + dx, y_ + 1, PenColor);
    } else if (dx == 0 && dy > 0) {
        const int from = sy > 0 ? y_ : y + 1;
        FillRect(x_, from, x_ + 1, from + dy, PenColor);
    } else if (dx > 0 || dy > 0) {
        // Bresenham over the major axis, dx or dy steps, the last point left out.
        int px = x_, py = y_;
        // Both tests can pass in one step, so a line at 45 degrees moves diagonally each time.
        int err = dx - dy;
        while (px != x || py != y) {
            SetPixel(px, py, PenColor);
            const int e2 = 2 * err;
            if (e2 > -dy) {
                err -= dy;
                px += sx;
            }
            if (e2 < dx) {
                err += dx;
                py += sy;
            }
        }
    }
    x_ = x;
    y_ = y;
}

void PixelCanvas::Line(int x1, int y1, int x2, int y2)
{
    MoveTo(x1, y1);
    LineTo(x2, y2);
}

void PixelCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    const int l = std::min(x1, x2), r = std::max(x1, x2);
    const int t = std::min(y1, y2), b = std::max(y1, y2);
    // An empty rectangle draws nothing. Otherwise the outline is four one-pixel strips inside [l,
    // r) x [t, b).
    if (r <= l || b <= t)
        return;
    FillRect(l, t, r, b, BrushColor);
    FillRect(l, t, r, t + 1, PenColor);
    FillRect(l, b - 1, r, b, PenColor);
    FillRect(l, t, l + 1, b, PenColor);
    FillRect(r - 1, t, r, b, PenColor);
}

void PixelCanvas::FillRect(int left, int top, int right, int bottom, const QColor& colour)
{
    if (right > left && bottom > top)
        painter_.fillRect(left, top, right - left, bottom - top, colour);
}

void PixelCanvas::SetPixel(int x, int y, const QColor& colour) { painter_.fillRect(x, y, 1, 1, colour); }
