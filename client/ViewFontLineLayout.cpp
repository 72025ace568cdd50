#include "client/ViewFontLineLayout.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

ViewFontLineLayout::ViewFontLineLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

const ViewFontLineLayout::Floor& ViewFontLineLayout::FontFloor() const
{
    const QFont font = document()->defaultFont();
    if (!floorKnown_ || font != floorFont_) {
        const QFontMetricsF m(font);
        floor_ = {m.ascent(), m.descent(), qMax<qreal>(0, m.leading())};
        floorFont_ = font;
        floorKnown_ = true;
    }
    return floor_;
}

QRectF ViewFontLineLayout::blockBoundingRect(const QTextBlock& block) const
{
    // The base lays the block out when it has no lines yet; its line positions
    // are then moved here. Recomputed on every call, since the base may lay
    // the block out again (a new width, a new font) and reset them.
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!block.isValid() || !block.isVisible())
        return rect;
    QTextLayout* layout = block.layout();
    const Floor& floor = FontFloor();
    qreal y = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        if (line.ascent() >= floor.Ascent && line.descent() >= floor.Descent) {
            // The base's own step, negative leading included.
            line.setPosition(QPointF(line.x(), y));
            y += line.height() + (line.leading() < 0 ? qCeil(line.leading()) : 0);
            continue;
        }
        const qreal ascent = qMax(line.ascent(), floor.Ascent);
        const qreal descent = qMax(line.descent(), floor.Descent);
        const qreal leading = qMax(line.leading(), floor.Leading);
        // The baseline goes down by what the line's own fonts lack above it.
        line.setPosition(QPointF(line.x(), y + ascent - line.ascent()));
        y += qCeil(ascent + descent + leading);
    }
    if (layout->lineCount() > 0)
        rect.setHeight(block.next().isValid() ? y : y + document()->documentMargin());
    return rect;
}

void UseViewFontLineLayout(QPlainTextEdit& edit)
{
    auto* text = new QTextDocument(&edit);
    text->setDocumentLayout(new ViewFontLineLayout(text));
    // An own document starts in the application's font, not the one the edit inherits.
    text->setDefaultFont(edit.font());
    edit.setDocument(text);
}
