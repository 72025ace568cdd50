#include "client/LimitedTextEdit.h"

#include "client/ClientLimits.h"
#include "client/ViewFontLineLayout.h"

#include <QApplication>
#include <algorithm>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

LimitedTextEdit::LimitedTextEdit(QWidget* parent) : QPlainTextEdit(parent), maxLength_(ClientLimits::kEditorMaxChars)
{
    // Lines set wholly in a fallback font (a quoted Hangul reply) keep the
    // editor font's line height, as in the message view.
    UseViewFontLineLayout(*this);
}

int LimitedTextEdit::Room() const
{
    const QTextCursor c = textCursor();
    // The document counts the separator after its last paragraph too.
    const int held = document()->characterCount() - 1 - (c.selectionEnd() - c.selectionStart());
    return std::max(0, maxLength_ - held);
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    const bool inserts = !isReadOnly() && !text.isEmpty() &&
                         (text[0].isPrint() || text[0] == '\r' || text[0] == '\n' || text[0] == '\t') &&
                         !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (inserts && Room() < text.size()) {
        QApplication::beep();
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent* e)
{
    const int room = Room();
    if (e->commitString().size() <= room) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent cut(e->preeditString(), e->attributes());
    cut.setCommitString(e->commitString().left(room), e->replacementStart(), e->replacementLength());
    QApplication::beep();
    QPlainTextEdit::inputMethodEvent(&cut);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    const int room = Room();
    if (text.size() <= room) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QApplication::beep();
    QMimeData cut;
    // Not between the two halves of a character outside the basic plane.
    cut.setText(text.left(room > 0 && text[room - 1].isHighSurrogate() ? room - 1 : room));
    QPlainTextEdit::insertFromMimeData(&cut);
}
