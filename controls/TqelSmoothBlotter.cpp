/*
 * Draws the blotter figure into an off-screen image first, then copies it onto the panel in one
 * step.
 */
#include "controls/TqelSmoothBlotter.h"

#include "controls/BlotterFigure.h"
#include "controls/PixelCanvas.h"

#include <QImage>
#include <QPainter>

TqelSmoothBlotter::TqelSmoothBlotter(QWidget* parent) : BlotterPanel(parent) { setObjectName("TqelSmoothBlotter"); }

void TqelSmoothBlotter::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QImage picture(width(), height(), QImage::Format_RGB32);
    {
        QPainter off(&picture);
        PixelCanvas canvas(off);
        BlotterFigure::Draw(canvas, width(), height(), Color());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
}
