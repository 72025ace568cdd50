/*
 * The compose window's side of Send now. The message is taken from the form's fields, and once the
 * message is kept, the form's text is marked unmodified and its queued copy is dropped.
 */
#include "client/SendNowWindow.h"

#include "client/StoredFileRefusal.h"
#include "client/TNewMessageForm.h"
#include "platform/gui/Guarded.h"

#include <QCheckBox>
#include <QPlainTextEdit>

SendNowWindow::SendNowWindow(TNewMessageForm& window) : SendingWindow(&window, window.context_), window_(&window) {}

void SendNowWindow::Dial(std::function<void()> then) { DialBeforeTransfer(context_, std::move(then)); }

SendNowMessage SendNowWindow::TakeMessage()
{
    // The signature comes from the settings, and the form's signature checkbox is set to match
    // that setting before the content is read.
    SendNowMessage out{{}, SignatureOrNone(Settings)};
    window_->AddSig->setChecked(Settings.Options.UseSignature);
    out.Message = window_->Content();
    OutgoingLayout::MarkNameWithoutAddress(out.Message);
    OutgoingLayout::TakeTypedRecipients(out.Message);
    window_->SetRecipientLists(out.Message);
    return out;
}

void SendNowWindow::MarkKept()
{
    window_->Memo1->document()->setModified(false);
    Guarded([this] { window_->DropQueuedCopy(); });
}

void SendNowWindow::CloseWindow() { window_->CloseWindow(); }
