#include "client/LiveSpellHighlighter.h"

#include "client/MessageTextView.h"
#include "platform/SpellChecker.h"

LiveSpellHighlighter::LiveSpellHighlighter(QTextDocument* document, const SpellChecker& checker)
    : QSyntaxHighlighter(document), checker_(checker)
{
}

void LiveSpellHighlighter::SetLiveSpell(bool on)
{
    live_ = on;
    rehighlight();
}

void LiveSpellHighlighter::highlightBlock(const QString& text)
{
    if (live_) {
        QTextCharFormat red;
        red.setForeground(Qt::red);
        const QByteArray bytes = text.toUtf8();
        for (const SpellChecker::Range& r : checker_.Misspelt(bytes.toStdString())) {
            // Byte offsets back to characters of the block.
            const int start = QString::fromUtf8(bytes.left(r.Start)).size();
            const int length = QString::fromUtf8(bytes.mid(r.Start, r.Length)).size();
            setFormat(start, length, red);
        }
    }
    for (const MessageTextView::Link& l : MessageTextView::FindLinks(text, 0)) {
        QTextCharFormat f;
        f.setForeground(l.Type == MessageTextView::Link::Web ? Qt::blue : Qt::darkGreen);
        f.setFontUnderline(true);
        setFormat(l.Start, l.Length, f);
    }
}
