/*
 * Paints the blotter frame onto a PixelCanvas with fills and one-pixel lines, and later strokes
 * overwrite earlier ones. Coordinates are fixed offsets from the four edges, so the corner pieces
 * keep their size whatever W and H are.
 */
#include "controls/BlotterFigure.h"

#include "controls/PixelCanvas.h"

namespace {

const QColor Black(0, 0, 0);
const QColor Silver(192, 192, 192);
const QColor Yellow(255, 255, 0);
const QColor Olive(128, 128, 0);

struct Seg {
    int x1, y1, x2, y2;
};

// All segments of one call share the pen colour, and the canvas keeps that pen afterwards.
void Lines(PixelCanvas& c, const QColor& pen, std::initializer_list<Seg> segs)
{
    c.PenColor = pen;
    for (const Seg& s : segs)
        c.Line(s.x1, s.y1, s.x2, s.y2);
}

} // namespace

void BlotterFigure::Draw(PixelCanvas& c, int W, int H, const QColor& field)
{
    // Later steps paint over earlier ones; the order is the design.
    c.PenColor = Black;
    c.BrushColor = field;
    // The pen is set first, so Rectangle fills [0, W) x [0, H) with the field colour and outlines
    // it in black.
    c.Rectangle(0, 0, W, H);

    // The double edge.
    Lines(c, Black, {{0, 0, 0, H}});
    Lines(c, Silver, {{1, 0, 1, H}});
    Lines(c, Black, {{4, 0, 4, H}});
    Lines(c, Silver, {{W - 4, 0, W - 4, H}});
    Lines(c, Black, {{W - 1, 0, W - 1, H}, {0, 0, W, 0}});
    Lines(c, Silver, {{0, 1, W, 1}});
    Lines(c, Black, {{0, 4, W, 4}});
    Lines(c, Silver, {{0, H - 4, W, H - 4}});
    Lines(c, Black, {{0, H - 1, W, H - 1}});

    // Highlights and outlines of the corner pieces.
    Lines(c, Yellow, {{1, 1, 1, 15}, {1, 1, 15, 1}, {1, H - 1, 1, H - 16}});
    Lines(c, Black, {{W - 2, H - 1, W - 15, H - 1}, {W - 1, H - 1, W - 1, H - 15}});
    Lines(c, Yellow, {{W - 15, H - 1, W - 16, H - 1}, {W - 1, H - 15, W - 1, H - 16}, {W - 15, 1, W - 1, 1}});
    Lines(c, Black, {{5, 5, 5, 12}, {5, 5, 12, 5}, {5, H - 5, 5, H - 12}, {5, H - 5, 12, H - 5}});
    Lines(c, Yellow, {{6, H - 5, 11, H - 5}, {W - 5, H - 5, W - 5, H - 12}, {W - 5, H - 5, W - 12, H - 5}});
    Lines(c, Black, {{W - 11, 5, W - 5, 5}});
    Lines(c, Yellow, {{W - 5, 5, W - 5, 13}});
    // Each line leaves out its end point, so (1, 15) to (4, 12) sets (1, 15), (2, 14) and (3, 13).
    Lines(c, Black, {{1, 15, 4, 12}, {2, H - 13, 3, H - 12}, {15, 1, 12, 4}});
    Lines(c, Yellow, {{2, H - 14, 5, H - 11}});
    Lines(c, Black, {{11, H - 5, 15, H - 1}});
    Lines(c, Yellow, {{W - 15, H - 1, W - 10, H - 6}, {W - 1, H - 15, W - 6, H - 10}});
    Lines(c, Black, {{W - 1, 16, W - 5, 12}, {W - 14, 2, W - 12, 4}});

    // The leather of the four corners.
    c.PenColor = Olive;
    c.BrushColor = Olive;
    c.Rectangle(2, 2, 5, 12);
    c.Rectangle(2, 2, 12, 5);
    Lines(c, Olive, {{12, 2, 14, 2}, {12, 3, 13, 3}, {2, 12, 2, 14}, {3, 12, 3, 13}});
    c.Rectangle(2, H - 1, 12, H - 4);
    c.Rectangle(2, H - 2, 5, H - 11);
    Lines(c, Olive, {{2, H - 13, 3, H - 12}, {2, H - 12, 4, H - 12}, {12, H - 3, 13, H - 2}, {12, H - 2, 14, H - 2}});
    c.Rectangle(W - 1, H - 1, W - 11, H - 4);
    c.Rectangle(W - 1, H - 1, W - 4, H - 11);
    Lines(c, Olive,
          {{W - 3, H - 12, W - 1, H - 12},
           {W - 2, H - 13, W - 1, H - 13},
           {W - 12, H - 3, W - 12, H - 1},
           {W - 13, H - 2, W - 13, H - 1}});
    c.Rectangle(W - 11, 2, W - 1, 5);
    // After Rectangle orders the corners, this is the same as (W - 4, 2, W - 1, 13).
    c.Rectangle(W - 1, 13, W - 4, 2);
    Lines(c, Olive, {{W - 12, 2, W - 12, 4}, {W - 13, 2, W - 13, 1}, {W - 2, 13, W - 4, 13}, {W - 2, 14, W - 1, 14}});

    // The outer black edge once more over the corners.
    Lines(c, Black,
          {{0, 0, 0, 10},
           {0, H - 1, 13, H - 1},
           {0, H - 1, 0, H - 14},
           {W - 1, 0, W - 14, 0},
           {W - 1, 0, W - 1, 13},
           {W - 1, H - 1, W - 14, H - 1},
           {W - 1, H - 1, W - 1, H - 14}});
}
