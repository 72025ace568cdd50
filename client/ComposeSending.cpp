// The compose window's two send commands: Send now (the sending dialog,
// then the copy in the sent mailbox) and Send later (the copy in the
// pending mailbox, which the queue sends).

#include "client/ClientContext.h"
#include "client/EditorLines.h"
#include "client/TNewMessageForm.h"
#include "client/TRASForm.h"
#include "client/TSendMailForm.h"
#include "client/StoredFileRefusal.h"
#include "client/core/WorkInProgress.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "transport/MailDate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <utility>

namespace {
const char* const kBusyText = "The mail filters are running. Please send the message when they have finished.";

// The field's text as UTF-8 bytes.
std::string Bytes(const QString& s) { return s.toUtf8().toStdString(); }

// Parts are joined with ", ", so {"bob", "ann"} gives "bob, ann"; the CR characters are the
// dialog's line breaks.
std::string UnknownRecipientsText(const std::vector<std::string>& parts)
{
    std::string names;
    for (const std::string& p : parts)
        names += (names.empty() ? "" : ", ") + p;
    return "No address is known for " + names + ".\r\rType the address, or a nickname from the address book.";
}

// The copy a mailbox keeps: the stored layout, then the signature sending appended.
std::vector<std::string> StoredText(const ComposedMessage& m, const std::vector<std::string>& signature,
                                    const std::string& date)
{
    // The stored text is built with the same date as the message sent, and the signature goes
    // after it.
    std::vector<std::string> text = OutgoingLayout::BuildMessageText(m, Settings, date);
    text.insert(text.end(), signature.begin(), signature.end());
    return text;
}
} // namespace

// A snapshot of the window's fields. The recipient lists are the ones resolved earlier, and a
// read-only editor marks a redirected message.
ComposedMessage TNewMessageForm::Content() const
{
    ComposedMessage m;
    m.From = Bytes(FromList->currentText());
    m.ToText = Bytes(ToEdt->text());
    m.CcText = Bytes(ccEdt->text());
    m.BccText = Bytes(BccEdt->text());
    m.To = ToRecipients;
    m.Cc = CcRecipients;
    m.Bcc = BccRecipients;
    m.Subject = Bytes(SubjectEdt->text());
    m.Lines = EditorLines(Memo1);
    m.Attachments = Attachments;
    m.Redirect = Memo1->isReadOnly();
    m.RedirectName = RedirectSenderName;
    m.RedirectAddress = RedirectSenderAddress;
    return m;
}

// Keeps the resolved recipients on the window, so a later Content carries them.
void TNewMessageForm::SetRecipientLists(const ComposedMessage& m)
{
    ToRecipients = m.To;
    CcRecipients = m.Cc;
    BccRecipients = m.Bcc;
}

// Appends to lines without clearing them, dated now.
void TNewMessageForm::BuildMessageText(std::vector<std::string>& lines) const
{
    const auto text =
        OutgoingLayout::BuildMessageText(Content(), Settings, FormatMailDateText(QDateTime::currentDateTime()));
    lines.insert(lines.end(), text.begin(), text.end());
}

bool TNewMessageForm::RefusedWhileBusy() const
{
    // A filter run moves messages between mailboxes: a copy stored under it
    // could land in the wrong one.
    if (!ClientContext::Busy())
        return false;
    MessageService::ShowMessage(kBusyText);
    return true;
}

bool TNewMessageForm::RefusedUnknownRecipients()
{
    // A part of a field that names nobody would be dropped: the user meant someone.
    const std::vector<std::string> unknown = ResolveFields();
    if (unknown.empty())
        return false;
    MessageService::ShowMessage(UnknownRecipientsText(unknown));
    return true;
}

void TNewMessageForm::MailNowBtnClick()
{
    if (RefusedWhileBusy() || RefusedUnknownRecipients())
        return;
    // processEvents and the dial-up step can close and delete this window; self turns null then,
    // and each check after them returns.
    QPointer<TNewMessageForm> self(this);
    // The main window's: it outlives this window.
    ClientContext& context = context_;
    // The work marker is held for the whole command.
    WorkInProgress work;
    QApplication::processEvents();
    if (!self)
        return;
    DialBeforeTransfer(context);
    if (!self)
        return;
    const std::vector<std::string> signature = SignatureOrNone(Settings);
    // The check box is made to show the signature setting that was used.
    AddSig->setChecked(Settings.Options.UseSignature);
    ComposedMessage m = Content();
    // Only Send now marks a sender name that has no address; Send later skips this step.
    OutgoingLayout::MarkNameWithoutAddress(m);
    OutgoingLayout::TakeTypedRecipients(m);
    SetRecipientLists(m);
    if (!OutgoingLayout::HasRecipients(m)) {
        MessageService::ShowMessage("You must supply at least one recipient");
        return;
    }
    // One date for the header and the copy.
    const std::string date = FormatMailDateText(QDateTime::currentDateTime());
    bool sent = false;
    {
        // The dialog has to exist before send, which takes it; its stop callback reaches send
        // through this pointer, which is set on the next line but one.
        MessageSend* sending = nullptr;
        TSendMailForm dialog(this, [&sending] { sending->Stop(); });
        MessageSend send(dialog, Settings.SMTP.Server, static_cast<std::uint16_t>(Settings.SMTP.Port));
        sending = &send;
        OutgoingLayout::FillSendNow(send.Mail(), m, signature, Settings, date);
        // The dialog's result follows whether the server accepted the message.
        send.OnEnded = [&dialog](bool accepted) { dialog.Finish(accepted); };
        // The copy goes to the sent mailbox with the same text, recipients and date as the message
        // sent.
        send.OnAccepted = [&] {
            OutgoingLayout::StoreCopy(*context.Mailbox, *context.Attachments, OutgoingLayout::kSentMailbox,
                                       StoredText(m, signature, date), m, OutgoingLayout::FirstRecipientText(m),
                                       Settings, date);
        };
        send.Start();
        // Only an OK result from the dialog counts as sent.
        sent = ModalRunner::ShowModal(&dialog) == mrOk;
        if (sent) {
            // It went out: a copy that cannot be kept must not leave it looking unsent.
            try {
                send.FinishAccepted();
            } catch (const std::exception& e) {
                // The error is shown but sent stays true, so the window still treats the message
                // as gone.
                MessageService::ShowError("The message was sent, but its copy could not be kept in the mailbox '" +
                                          context.Mailbox->MailBoxTitle(OutgoingLayout::kSentMailbox) +
                                          "'.\r\r" + e.what());
            }
        }
    }
    // The dialog and the sending have been destroyed at the end of the block above, before this
    // check of the window.
    if (!self)
        return;
    // Clearing the modified flag keeps the close from asking to save, and the queued copy goes to
    // the trash.
    if (sent) {
        Memo1->document()->setModified(false);
        Guarded([this] { DropQueuedCopy(); });
    }
    QApplication::processEvents();
    // A mail check follows only while the window lives, no program end was asked for, the option
    // is on and the main window supplies one.
    if (self && !ProgramEnd::Requested() && Settings.AdvOptions.CheckWhenSending && context_.CheckMail)
        context_.CheckMail();
    QApplication::processEvents();
    // The hang-up runs whether or not the message went out.
    HangUpAfterTransfer(context);
    QApplication::processEvents();
    if (self && sent)
        CloseWindow();
}

void TNewMessageForm::MailLaterBtnClick()
{
    if (RefusedWhileBusy())
        return;
    // A read-only editor means a redirected message, which can only be sent at once.
    if (Memo1->isReadOnly()) {
        MessageService::MessageDlg("You must select Send Now for redirected messages.", MsgDlgType::Confirmation, mbOK);
        return;
    }
    // The queue would send it later without the part.
    if (RefusedUnknownRecipients())
        return;
    // The window closes only when the copy was stored.
    if (StoreInQueue(true))
        CloseWindow();
}

// With needRecipients false a message without recipients is still stored; Send later passes true.
bool TNewMessageForm::StoreInQueue(bool needRecipients)
{
    const std::vector<std::string> signature = SignatureOrNone(Settings);
    AddSig->setChecked(Settings.Options.UseSignature);
    ComposedMessage m = Content();
    OutgoingLayout::TakeTypedRecipients(m);
    SetRecipientLists(m);
    if (needRecipients && !OutgoingLayout::HasRecipients(m)) {
        MessageService::ShowMessage("You have not specified any recipients");
        return false;
    }
    const std::string date = FormatMailDateText(QDateTime::currentDateTime());
    // Without a From, the first recipient's text fills that place in the stored copy.
    const std::string from = m.From.empty() ? OutgoingLayout::FirstRecipientText(m) : m.From;
    OutgoingLayout::StoreCopy(*context_.Mailbox, *context_.Attachments, OutgoingLayout::kPendingMailbox,
                               StoredText(m, signature, date), m, from, Settings, date);
    // After the new copy is stored, the copy queuedCopy_ names, if any, is moved to the trash.
    Guarded([this] { DropQueuedCopy(); });
    // Open mailbox managers show the new count.
    context_.CountsChanged();
    Memo1->document()->setModified(false);
    return true;
}

void TNewMessageForm::DropQueuedCopy()
{
    // The member is cleared before the move, so a copy is dropped at most once, even when the move
    // throws.
    const std::optional<StoredMessageIdentity> copy = std::exchange(queuedCopy_, std::nullopt);
    TNMailBox& box = *context_.Mailbox;
    // A copy that can no longer be selected in the pending mailbox is left alone; a selected one
    // moves to the trash mailbox's file.
    if (copy && copy->SelectIn(box, OutgoingLayout::kPendingMailbox))
        box.MoveMessage(box.MailBoxFileName(OutgoingLayout::kTrashMailbox));
}
