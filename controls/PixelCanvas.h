#pragma once
// Pixel-exact drawing in the manner of the old drawing calls: one-pixel pens,
// lines that leave out their end point, rectangles whose right and bottom edges
// lie inside the given corner. Frames and bevels are drawn with it so pixels
// land exactly where they were designed to.

#include <QColor>
#include <QPainter>

class PixelCanvas {
public:
    explicit PixelCanvas(QPainter& painter);

    QColor PenColor;
    QColor BrushColor;

    // The current position for LineTo.
    void MoveTo(int x, int y);
    // A line from the current position to (x, y), that end point excluded; the position moves there.
    void LineTo(int x, int y);
    void Line(int x1, int y1, int x2, int y2);
    // Outline in the pen colour, inside filled with the brush colour; corners in either order.
    void Rectangle(int x1, int y1, int x2, int y2);
    // Fills [left, right) x [top, bottom) with colour.
    void FillRect(int left, int top, int right, int bottom, const QColor& colour);
    void SetPixel(int x, int y, const QColor& colour);

private:
    QPainter& painter_;
    int x_ = 0, y_ = 0;
};
