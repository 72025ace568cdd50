// The compose window's two send commands: Send now (the sending dialog,
// then the copy in the sent mailbox) and Send later (the copy in the
// pending mailbox, which the queue sends).

#include "client/ClientContext.h"
#include "client/EditorLines.h"
#include "client/TNewMessageForm.h"
#include "client/SendNowWindow.h"
#include "client/StoredFileRefusal.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "transport/MailDate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>
#include <utility>

namespace {
std::string Bytes(const QString& s) { return s.toUtf8().toStdString(); }

std::string UnknownRecipientsText(const std::vector<std::string>& parts)
{
    std::string names;
    for (const std::string& p : parts)
        names += (names.empty() ? "" : ", ") + p;
    return "No address is known for " + names + ".\r\rType the address, or a nickname from the address book.";
}

} // namespace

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

void TNewMessageForm::SetRecipientLists(const ComposedMessage& m)
{
    ToRecipients = m.To;
    CcRecipients = m.Cc;
    BccRecipients = m.Bcc;
}

void TNewMessageForm::BuildMessageText(std::vector<std::string>& lines) const
{
    const auto text = OutgoingLayout::BuildMessageText(
        Content(), Settings, OutgoingLayout::DateText(Settings, QDateTime::currentDateTime()));
    lines.insert(lines.end(), text.begin(), text.end());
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
    // Not refused while the filters run: their run uses no selection and
    // moves by numbered mailbox, and the copy is appended the same way.
    if (RefusedUnknownRecipients())
        return;
    SendNowWindow::Start(nullptr, *this);
}

void TNewMessageForm::MailLaterBtnClick()
{
    if (Memo1->isReadOnly()) {
        MessageService::MessageDlg("You must select Send Now for redirected messages.", MsgDlgType::Confirmation, mbOK);
        return;
    }
    // The queue would send it later without the part.
    if (RefusedUnknownRecipients())
        return;
    if (StoreInQueue(true))
        CloseWindow();
}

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
    const std::string date = OutgoingLayout::DateText(Settings, QDateTime::currentDateTime());
    const std::string from = m.From.empty() ? OutgoingLayout::FirstRecipientText(m) : m.From;
    OutgoingLayout::StoreCopy(*context_.Mailbox, *context_.Attachments, OutgoingLayout::kPendingMailbox,
                              OutgoingLayout::StoredText(m, signature, Settings, date), m, from, Settings, date);
    Guarded([this] { DropQueuedCopy(); });
    // Open mailbox managers show the new count.
    context_.CountsChanged();
    Memo1->document()->setModified(false);
    return true;
}

void TNewMessageForm::DropQueuedCopy()
{
    const std::optional<StoredMessageIdentity> copy = std::exchange(queuedCopy_, std::nullopt);
    TNMailBox& box = *context_.Mailbox;
    if (copy && copy->SelectIn(box, OutgoingLayout::kPendingMailbox))
        box.MoveMessage(box.MailBoxFileName(OutgoingLayout::kTrashMailbox));
}
