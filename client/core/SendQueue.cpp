#include "client/core/SendQueue.h"

#include "client/core/ComposeRecipients.h"
#include "client/core/OutgoingLayout.h"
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
    box_.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
    return box_.CurrentMailBoxMessages() > 0;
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
    box_.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
    box_.SetMsg_Number(1);
    box_.LoadMessageText();
    std::optional<OutgoingLayout::StoredOutgoing> stored = OutgoingLayout::ReadStoredText(box_.Msg_Text);
    if (!stored)
        return Prepared::NoHeaderEnd;

    mail.FROM_Address = QueuedSender(box_.Msg_From, stored->FromLine, settings_);
    mail.FROM_Name = settings_.User.Name;
    OutgoingLayout::AddSendHeaders(mail, settings_, dateText);
    mail.MailText = std::move(stored->Text);
    // The stored subject: the index field holds only its first 40 bytes.
    mail.Subject = stored->Subject.value_or(box_.Msg_Subject);
    mail.ListTo.insert(mail.ListTo.end(), stored->To.begin(), stored->To.end());
    mail.Listcc.insert(mail.Listcc.end(), stored->Cc.begin(), stored->Cc.end());
    mail.ListBcc.insert(mail.ListBcc.end(), stored->Bcc.begin(), stored->Bcc.end());
    AddAttachments(mail);
    sent_ = StoredMessageIdentity::Of(box_);
    prepared_ = true;
    return Prepared::Ready;
}

void SendQueue::AddAttachments(SendMail& mail)
{
    mail.ClearAttachments();
    const std::int32_t first = box_.Msg_AttachStart, last = box_.Msg_AttachEnd;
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
    const std::string sentStem = box_.MailBoxFileName(OutgoingLayout::kSentMailbox);
    if (sent_.SelectIn(box_, OutgoingLayout::kPendingMailbox)) {
        try {
            box_.MoveMessage(sentStem);
        } catch (...) {
            // Left in the queue it would go out a second time.
            if (sent_.SelectIn(box_, OutgoingLayout::kPendingMailbox))
                box_.DeleteMessage();
            box_.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
            throw;
        }
    }
    box_.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
}

bool SendQueue::SentStillQueued()
{
    const bool queued = sent_.SelectIn(box_, OutgoingLayout::kPendingMailbox);
    box_.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
    return queued;
}
