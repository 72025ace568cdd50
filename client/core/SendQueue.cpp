#include "client/core/SendQueue.h"

#include "client/core/ComposeRecipients.h"
#include "client/core/OutgoingLayout.h"
#include "client/core/StoredTextInUtf8.h"
#include "platform/AsciiCase.h"
#include "store/Settings.h"
#include "store/SettingsUtilities.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "store/records/TMIMEAttachment.h"
#include "transport/SendMail.h"

#include <algorithm>
#include <exception>

SendQueue::SendQueue(TNMailBox& box, TAttachmentManager& attachments, const TSettingsVariables& settings)
    : box_(box), attachments_(attachments), settings_(settings)
{
}

bool SendQueue::HasMessages()
{
    constexpr std::int32_t pending = OutgoingLayout::kPendingMailbox;
    if (box_.MailBoxMessageCount(pending) == 0)
        return false;
    // Its first record is read as selecting it read it: a damaged index is said before anything is sent.
    box_.MessageValuesOf(pending, 1);
    return true;
}

std::string SendQueue::QueuedSender(const std::string& indexFrom, const std::string& storedFromLine,
                                    const TSettingsVariables& s)
{
    // An empty From field left the first recipient in the index, and a message
    // moved in from elsewhere has its author there: neither is the sender. A
    // From typed in the compose window is, and its stored line says so.
    if (!indexFrom.empty() && storedFromLine == OutgoingLayout::FromLine(indexFrom, s))
        return indexFrom;
    std::string address, name;
    SplitAddress(indexFrom, address, name);
    if (!address.empty())
        for (const std::string& own : ComposeRecipients::FromAddresses(s))
            if (SameText(own, address))
                return own;
    return OutgoingLayout::SenderAddress({}, s);
}

SendQueue::Prepared SendQueue::PrepareFirst(SendMail& mail, const std::string& dateText)
{
    prepared_ = false;
    constexpr std::int32_t pending = OutgoingLayout::kPendingMailbox;
    // An empty queue has no text, and so no end of a header block.
    if (box_.MailBoxMessageCount(pending) == 0)
        return Prepared::NoHeaderEnd;
    const TNMailBox::StoredMessage first = box_.ReadMessageOf(pending, 1);
    // A message moved in from another mailbox keeps the bytes of the charset
    // its header names, while sending labels its text UTF-8.
    std::optional<OutgoingLayout::StoredOutgoing> stored = OutgoingLayout::ReadStoredText(StoredTextInUtf8(first.Text));
    if (!stored)
        return Prepared::NoHeaderEnd;

    mail.FROM_Address = QueuedSender(first.Values.From, stored->FromLine, settings_);
    mail.FROM_Name = settings_.User.Name;
    OutgoingLayout::AddSendHeaders(mail, settings_, dateText);
    mail.MailText = std::move(stored->Text);
    // The stored subject: the index field holds only its first 40 bytes.
    mail.Subject = stored->Subject.value_or(first.Values.Subject);
    mail.ListTo.insert(mail.ListTo.end(), stored->To.begin(), stored->To.end());
    mail.Listcc.insert(mail.Listcc.end(), stored->Cc.begin(), stored->Cc.end());
    mail.ListBcc.insert(mail.ListBcc.end(), stored->Bcc.begin(), stored->Bcc.end());
    AddAttachments(mail, first.Values.AttachStart, first.Values.AttachEnd);
    sent_ = StoredMessageIdentity::Of(first.Values);
    prepared_ = true;
    return Prepared::Ready;
}

void SendQueue::AddAttachments(SendMail& mail, std::int32_t first, std::int32_t last)
{
    mail.ClearAttachments();
    if (first <= 0 || last < first)
        return;
    for (std::int32_t n = first; n <= last; ++n) {
        try {
            TMIMEAttachment rec;
            attachments_.GetAttachment(n, rec);
            if (rec.StoragePath == TAttachmentManager::kNotFound)
                throw std::runtime_error("no attachment " + std::to_string(n));
            TSendAttachment a;
            a.Name = rec.FileName;
            a.Encoding = aeAuto;
            a.ContentType = rec.ContentType.substr(0, 80);
            a.Disposition = "attachment";
            a.Description = rec.Description;
            a.FilePath = rec.StoragePath;
            mail.AddAttachment(a);
        } catch (const std::exception&) {
            if (OnAttachmentFailed)
                OnAttachmentFailed(n);
        }
    }
}

void SendQueue::MoveSent()
{
    if (!prepared_)
        return;
    prepared_ = false;
    constexpr std::int32_t pending = OutgoingLayout::kPendingMailbox, sent = OutgoingLayout::kSentMailbox;
    // Without a sent mailbox nothing is moved, nor dropped from the queue.
    box_.MailBoxFileName(sent);
    // The queue has always left its mailbox selected.
    const auto selectPending = [this] { box_.SetCurrentMailBoxNumber(pending); };
    if (const std::int32_t n = sent_.FindIn(box_, pending)) {
        try {
            box_.MoveMessagesBetween(pending, {n}, sent);
        } catch (...) {
            // Left in the queue it would go out a second time.
            if (const std::int32_t left = sent_.FindIn(box_, pending))
                box_.DeleteMessageOf(pending, left);
            selectPending();
            throw;
        }
    }
    selectPending();
}

bool SendQueue::SentStillQueued() { return sent_.FindIn(box_, OutgoingLayout::kPendingMailbox) != 0; }
