#pragma once
// Whether a control shows the whole of its text, measured in its own font.

#include <QFontMetrics>
#include <QLabel>

inline bool ShowsWholeText(const QLabel* label)
{
    const QFontMetrics metrics(label->font());
    // A framed label indents its text by half an "x" unless told otherwise.
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const int room = label->contentsRect().width() - 2 * label->margin() - indent;
    return metrics.horizontalAdvance(label->text()) <= room;
}
