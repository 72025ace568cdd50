// The compose window as the commands on a stored message fill it.
#include "client/TNewMessageForm.h"

#include "client/ClientContext.h"
#include "client/EditorLines.h"
#include "client/core/ComposeFill.h"
#include "platform/TextCodec.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

// The recipient lists and the field texts both come from the fill and are set separately; setting
// the texts does not resolve them through the address book.
void TNewMessageForm::Apply(const ComposeFill& fill)
{
    setWindowTitle(BytesToScreen(fill.Caption));
    SubjectEdt->setText(BytesToScreen(fill.Subject));
    ToRecipients = fill.To;
    CcRecipients = fill.Cc;
    BccRecipients = fill.Bcc;
    ToEdt->setText(BytesToScreen(fill.ToText));
    ccEdt->setText(BytesToScreen(fill.CcText));
    BccEdt->setText(BytesToScreen(fill.BccText));
    SetEditorLines(Memo1, fill.Text);
    Memo1->setReadOnly(fill.ReadOnly);
    fromQueue_ = fill.FromQueue;
    RedirectSenderName = fill.RedirectSenderName;
    RedirectSenderAddress = fill.RedirectSenderAddress;
    // With the recipients given, what is left to write is the text.
    if (!fill.ToText.empty() && !fill.ReadOnly) {
        Memo1->moveCursor(QTextCursor::Start);
        setFocusProxy(Memo1);
        Memo1->setFocus();
    }
}

// StoreInQueue's DropQueuedCopy moves this copy to the trash once the window is queued, so the
// message stays queued only once.
void TNewMessageForm::KeepQueuedCopy(const StoredMessageIdentity& copy)
{
    fromQueue_ = false;
    queuedCopy_ = copy;
}

// With a NewCompose factory its form is used, and if that is null nothing is filled; without one a
// standalone form is created and shown before filling.
TNewMessageForm* TNewMessageForm::OpenFilled(ClientContext& context, const ComposeFill& fill)
{
    TNewMessageForm* form = context.NewCompose ? context.NewCompose() : nullptr;
    if (!context.NewCompose) {
        form = new TNewMessageForm(context);
        form->show();
    }
    if (form)
        form->Apply(fill);
    return form;
}
