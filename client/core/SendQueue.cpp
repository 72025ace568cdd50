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
#include "store/records/TMailboxIndexRecord.h"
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

namespace {

// Send later dates its copy's index as its Date line with the zone after it;
// a message moved in from elsewhere has the Date line's own value there.
bool StoredBySendLater(const TMailboxIndexRecord& values, const OutgoingLayout::StoredOutgoing& stored)
{
    if (stored.DateLine.rfind("Date: ", 0) != 0)
        return false;
    const std::string date = stored.DateLine.substr(6) + " ";
    return values.Date.rfind(date, 0) == 0;
}

// The address of the From line Send later wrote for the From typed, whose
// index field is indexFrom: "From: " + the user's name then + " <" + from + ">".
// Empty when the line was written for another.
std::string TypedFrom(const std::string& indexFrom, const std::string& line)
{
    if (indexFrom.empty() || line.empty() || line.back() != '>')
        return {};
    const std::string open = " <" + indexFrom;
    if (line.size() > open.size() + 1 && line.compare(line.size() - open.size() - 1, open.size(), open) == 0)
        return indexFrom;
    // A long one fills the field, less a character a cut would have split.
    if (indexFrom.size() + 3 < TMailboxIndexRecord::kAddressBytes)
        return {};
    const std::size_t at = line.find(open, 6);
    return at == std::string::npos ? std::string() : line.substr(at + 2, line.size() - at - 3);
}

} // namespace

std::string SendQueue::QueuedSender(const TMailboxIndexRecord& values, const OutgoingLayout::StoredOutgoing& stored,
                                    const TSettingsVariables& s)
{
    // An empty From field left the first recipient in the index, and a message
    // moved in from elsewhere has its author there: neither is the sender. A
    // From typed in the compose window is, whatever the user's name is today.
    if (StoredBySendLater(values, stored))
        if (std::string typed = TypedFrom(values.From, stored.FromLine); !typed.empty())
            return typed;
    std::string address, name;
    SplitAddress(values.From, address, name);
    if (!address.empty())
        for (const std::string& own : ComposeRecipients::FromAddresses(s))
            if (SameText(own, address))
                return own;
    return OutgoingLayout::SenderAddress({}, s);
}

SendQueue::Prepared SendQueue::PrepareFirst(SendMail& mail, const std::string& dateText, bool resend)
{
    prepared_ = false;
    constexpr std::int32_t pending = OutgoingLayout::kPendingMailbox;
    // An empty queue has no text, and so no end of a header block.
    if (box_.MailBoxMessageCount(pending) == 0)
        return Prepared::NoHeaderEnd;
    const TNMailBox::StoredMessage first = box_.ReadMessageOf(pending, 1);
    sent_ = StoredMessageIdentity::Of(first.Values);
    subject_ = first.Values.Subject;
    marked_ = first.Values.Flag == kSentFlag;
    if (marked_) {
        prepared_ = true;
        return Prepared::AlreadySent;
    }
    if (first.Values.Flag == kUnansweredFlag && !resend) {
        // Moved to the sent mailbox only when the user says it went out.
        prepared_ = true;
        return Prepared::Unanswered;
    }
    // A message moved in from another mailbox keeps the bytes of the charset
    // its header names, while sending labels its text UTF-8.
    std::optional<OutgoingLayout::StoredOutgoing> stored = OutgoingLayout::ReadStoredText(StoredTextInUtf8(first.Text));
    if (!stored)
        return Prepared::NoHeaderEnd;

    mail.FROM_Address = QueuedSender(first.Values, *stored, settings_);
    mail.FROM_Name = settings_.User.Name;
    OutgoingLayout::AddSendHeaders(mail, settings_, dateText);
    mail.MailText = std::move(stored->Text);
    // The stored subject: the index field holds only its first 40 bytes.
    mail.Subject = stored->Subject.value_or(first.Values.Subject);
    mail.ListTo.insert(mail.ListTo.end(), stored->To.begin(), stored->To.end());
    mail.Listcc.insert(mail.Listcc.end(), stored->Cc.begin(), stored->Cc.end());
    mail.ListBcc.insert(mail.ListBcc.end(), stored->Bcc.begin(), stored->Bcc.end());
    AddAttachments(mail, first.Values.AttachStart, first.Values.AttachEnd);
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
            // It went out: it is never deleted here, only kept from going out again.
            whereabouts_ = Locate();
            selectPending();
            // The move that failed before was finished by this one (which
            // says the mailbox changed): the message is where it belongs.
            if (marked_ && whereabouts_.InSent && !whereabouts_.InQueue)
                return;
            throw;
        }
    }
    selectPending();
}

SendQueue::Whereabouts SendQueue::Locate()
{
    const auto holds = [this](std::int32_t mailbox) {
        try {
            return sent_.FindIn(box_, mailbox) != 0;
        } catch (const std::exception&) {
            return false;
        }
    };
    Whereabouts w;
    w.InSent = holds(OutgoingLayout::kSentMailbox);
    w.InQueue = holds(OutgoingLayout::kPendingMailbox);
    if (!w.InQueue)
        return w;
    try {
        if (sent_.SelectIn(box_, OutgoingLayout::kPendingMailbox)) {
            box_.SetMessageFlag(kSentFlag);
            w.MarkedInQueue = true;
        }
    } catch (const std::exception&) {
    }
    return w;
}

void SendQueue::MarkUnanswered()
{
    if (sent_.SelectIn(box_, OutgoingLayout::kPendingMailbox))
        box_.SetMessageFlag(kUnansweredFlag);
}

bool SendQueue::SentStillQueued() { return sent_.FindIn(box_, OutgoingLayout::kPendingMailbox) != 0; }
