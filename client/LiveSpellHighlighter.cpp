/*
 * Marks each text block of the editor. When live marking is on, words the spell checker rejects
 * turn red; then found links are underlined, blue for web and dark green otherwise.
 */
#include "client/LiveSpellHighlighter.h"

#include "client/MessageTextView.h"
#include "client/core/SpellCheckPass.h"

LiveSpellHighlighter::LiveSpellHighlighter(QTextDocument* document, const SpellChecker& checker)
    : QSyntaxHighlighter(document), checker_(checker)
{
}

void LiveSpellHighlighter::SetLiveSpell(bool on)
{
    live_ = on;
    // Reapplies the marks to every block at once.
    rehighlight();
}

void LiveSpellHighlighter::highlightBlock(const QString& text)
{
    if (live_) {
        QTextCharFormat red;
        red.setForeground(Qt::red);
        for (const SpellCheckPass::Word& w : SpellCheckPass::MisspeltIn(checker_, text))
            setFormat(w.Start, w.Length, red);
    }
    // Links are formatted after spelling, so a link's format replaces any red within its span.
    for (const MessageTextView::Link& l : MessageTextView::FindLinks(text, 0)) {
        QTextCharFormat f;
        f.setForeground(l.Type == MessageTextView::Link::Web ? Qt::blue : Qt::darkGreen);
        f.setFontUnderline(true);
        setFormat(l.Start, l.Length, f);
    }
}
