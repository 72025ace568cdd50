#pragma once
// Gives one colour role of a widget's palette its own colour, so it no longer
// follows the parent, and repaints the widget.

#include <QColor>
#include <QPalette>
#include <QWidget>

inline void SetPaletteColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette pal = widget->palette();
    pal.setColor(role, colour);
    widget->setPalette(pal);
    widget->update();
}
