#pragma once
// The desk-blotter frame both blotter panels draw: a field in the panel's
// colour, a dark and light double edge and four leather-like corner pieces.

#include <QColor>

class PixelCanvas;

class BlotterFigure {
public:
    // Draws the whole figure for a panel of width w and height h with the field in fieldColour.
    static void Draw(PixelCanvas& canvas, int w, int h, const QColor& fieldColour);
};
