#pragma once
// The plain-text layout of the message view. Qt measures a line by the fonts
// its glyphs come from alone: a line set wholly in a fallback font (Hangul
// under a Latin font) takes that font's ascent and descent, which can be lower
// than the view's font and than the fallback's own glyphs, so such lines touch.
// Here every line is given at least the view font's ascent above its baseline
// and its descent below.

#include <QFont>
#include <QPlainTextEdit>
#include <QPlainTextDocumentLayout>

class ViewFontLineLayout : public QPlainTextDocumentLayout {
public:
    explicit ViewFontLineLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

private:
    struct Floor {
        qreal Ascent = 0, Descent = 0, Leading = 0;
    };
    const Floor& FontFloor() const;

    mutable QFont floorFont_;
    mutable Floor floor_;
    mutable bool floorKnown_ = false;
};

// Gives edit a document of its own laid out so, in the font edit has now.
void UseViewFontLineLayout(QPlainTextEdit& edit);
