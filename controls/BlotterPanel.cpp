/*
 * Holds the frame's border width, clamped at zero and applied as equal contents margins so that
 * laid-out children stay inside the frame. It also holds the field colour, which starts as the
 * palette's button colour.
 */
#include "controls/BlotterPanel.h"

#include <QPalette>

BlotterPanel::BlotterPanel(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::Button))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BlotterPanel::SetBorderWidth(int width)
{
    borderWidth_ = width < 0 ? 0 : width;
    setContentsMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_);
}

void BlotterPanel::SetColor(const QColor& colour)
{
    color_ = colour;
    update();
}
