/*
 * Draws the blotter figure straight onto the panel, in the panel's Color, through a pixel canvas
 * over the widget's painter.
 */
#include "controls/TqelBlotter.h"

#include "controls/BlotterFigure.h"
#include "controls/PixelCanvas.h"

#include <QPainter>

TqelBlotter::TqelBlotter(QWidget* parent) : BlotterPanel(parent) { setObjectName("TqelBlotter"); }

void TqelBlotter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PixelCanvas canvas(painter);
    BlotterFigure::Draw(canvas, width(), height(), Color());
}
