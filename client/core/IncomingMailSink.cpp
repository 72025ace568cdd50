#include "client/core/IncomingMailSink.h"

#include "client/core/IdentifierListFile.h"
#include "client/core/SenderToAddressBook.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "transport/TUIDLManager.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

IncomingMailSink::IncomingMailSink(GetMail& mail, TNMailBox& mailbox, TAttachmentManager& attachments,
                                   TAddressBook& addressBook, Choices choices)
    : mail_(mail), mailbox_(mailbox), attachments_(attachments), addressBook_(addressBook), choices_(choices),
      mailboxFolder_(mailbox.MailBoxDirectory()), killList_(mailboxFolder_)
{
    mailbox_.BeforeHeldCommit = [this] { CommitAttachments(); };
}

IncomingMailSink::~IncomingMailSink() { mailbox_.BeforeHeldCommit = nullptr; }

void IncomingMailSink::Begin()
{
    listsRead_ = false;
    mail_.UIDL_List = IdentifierListFile::Load(mailboxFolder_ + UIDLFileName);
    mail_.RefusedIdentifiers = IdentifierListFile::Load(RefusedListPath());
    hadRefused_ = !mail_.RefusedIdentifiers.empty();
    listsRead_ = true;
}

void IncomingMailSink::UIDLSupport(const std::string& addinfo)
{
    UseUIDLList = addinfo == "1";
    if (!UseUIDLList)
        UIDLManager = std::make_unique<TUIDLManager>(mailboxFolder_ + UIDLFileName);
}

void IncomingMailSink::MessageStarts()
{
    attachmentFailure_.clear();
    MessageAttachStart = 0;
    MessageAttachEnd = 0;
}

bool IncomingMailSink::Killed() const { return choices_.UseKillFile && killList_.Matches(mail_.Msg_Text); }

IncomingMailSink::HeaderOutcome IncomingMailSink::HeadersLoaded()
{
    // A killed message stays on the server, unfetched.
    if (Killed())
        return HeaderOutcome::Kill;
    const auto& refused = mail_.RefusedIdentifiers;
    const bool known = UIDLManager && (!UIDLManager->IsNew(mail_.Msg_UIDL) ||
                                       std::find(refused.begin(), refused.end(), mail_.Msg_UIDL) != refused.end());
    return known ? HeaderOutcome::KnownSkip : HeaderOutcome::Fetch;
}

void IncomingMailSink::StoreMessage()
{
    // Its size and line count are the store's own, as every append's.
    TMailboxIndexRecord values;
    values.Flag = 'U';
    values.Subject = mail_.Msg_Subject;
    values.From = mail_.Msg_From;
    values.To = mail_.Msg_To;
    values.Date = mail_.Msg_Date;
    values.AttachStart = MessageAttachStart;
    values.AttachEnd = MessageAttachEnd;
    const int position = mail_.GroupedMessages();
    const std::int32_t attachEndBefore = heldAttachEnd_;
    heldAttachEnd_ = std::max(heldAttachEnd_, MessageAttachEnd);
    try {
        // The stored text is made once, straight from the component's lines.
        mailbox_.AppendMessageToGroupOf(1, values, mail_.Msg_Text);
    } catch (...) {
        // A commit that failed dropped the held ones: they were never
        // stored, so they are neither recorded nor deleted. A full mailbox
        // kept them.
        const std::int32_t held = mailbox_.HeldMessages();
        if (held < heldCount_) {
            mail_.DropFromGroup(heldPositions_);
            notStored_ += std::int32_t(heldPositions_.size());
            heldPositions_.clear();
            heldAttachEnd_ = committedAttachEnd_;
        } else {
            heldAttachEnd_ = attachEndBefore;
        }
        ++notStored_;
        heldCount_ = held;
        throw;
    }
    // Past the store's byte limit the group was committed at once.
    const std::int32_t held = mailbox_.HeldMessages();
    if (held <= heldCount_) {
        TakeCommitted(heldCount_ + 1 - held);
        heldPositions_.clear();
        committedAttachEnd_ = heldAttachEnd_;
    } else {
        heldPositions_.push_back(position);
    }
    heldCount_ = held;
}

void IncomingMailSink::CommitAttachments()
{
    attachments_.CommitReceived(std::max(heldAttachEnd_, committedAttachEnd_));
}

void IncomingMailSink::DropUnstoredAttachments() { attachments_.CommitReceived(committedAttachEnd_); }

std::string IncomingMailSink::NotStoredNote() const
{
    if (notStored_ == 0)
        return {};
    if (notStored_ == 1)
        return "1 message was not stored. It stays on the server and is fetched again at the next check.";
    return std::to_string(notStored_) +
           " messages were not stored. They stay on the server and are fetched again at the next check.";
}

void IncomingMailSink::TakeCommitted(std::int32_t count)
{
    if (count <= 0)
        return;
    MessageStored = true;
    unreadToCount_ += count;
}

IncomingMailSink::MessageOutcome IncomingMailSink::MessageLoaded()
{
    // Deleted on the server, not stored; its attachment files stay registered.
    if (Killed())
        return MessageOutcome::Killed;
    // A message without text has nothing to store: it stays on the server.
    if (mail_.Msg_Text.empty())
        return MessageOutcome::Empty;
    try {
        // A part whose file could not be registered would be lost with the message.
        if (!attachmentFailure_.empty())
            throw std::runtime_error(attachmentFailure_);
        StoreMessage();
    } catch (...) {
        // The component ends the transfer without deleting the message or
        // recording it, so the next check fetches it again.
        storeFailed_ = true;
        throw;
    }
    return MessageOutcome::Stored;
}

bool IncomingMailSink::AfterStored()
{
    const std::string& from = mail_.Msg_From;
    if (choices_.AutoAddAddress && !from.empty() && from != "<>")
        AddSenderToAddressBook(addressBook_, from);
    return DeleteFromHost;
}

void IncomingMailSink::AttachmentGetLocation(TMIMEAttachment& a)
{
    // The storage path is fixed here, before the part is decoded.
    try {
        const std::int32_t n = attachments_.AddReceived(a);
        CurrentAttachment = n;
        if (MessageAttachStart == 0)
            MessageAttachStart = n;
        MessageAttachEnd = n;
    } catch (const std::exception& e) {
        a.StoragePath.clear();
        if (attachmentFailure_.empty())
            attachmentFailure_ = e.what();
    }
}

void IncomingMailSink::AttachmentStored(const TMIMEAttachment& a)
{
    try {
        attachments_.UpdateReceived(CurrentAttachment, a);
    } catch (const std::exception& e) {
        if (attachmentFailure_.empty())
            attachmentFailure_ = e.what();
    }
}

std::string IncomingMailSink::RefusedListPath() const
{
    // Our own list beside the account's: "uidl.lst" has "uidl-refused.lst".
    return mailboxFolder_ + UIDLFileName.substr(0, UIDLFileName.rfind('.')) + "-refused.lst";
}

std::string IncomingMailSink::MessageRefused(const std::string& reason)
{
    // Without UIDL the component knows no identifier: the header's X-UIDL stands in.
    auto& refused = mail_.RefusedIdentifiers;
    const std::string& uidl = mail_.Msg_UIDL;
    if (!UseUIDLList && !uidl.empty() && std::find(refused.begin(), refused.end(), uidl) == refused.end())
        refused.push_back(uidl);
    return "From: " + mail_.Msg_From + "\rSubject: " + mail_.Msg_Subject + "\rReason: " + reason;
}

void IncomingMailSink::WriteIdentifiers()
{
    // Lists that could not be read are not written over.
    if (identifiersWritten_ || !listsRead_)
        return;
    identifiersWritten_ = true;
    // Without UIDL every stored message's identifier was added as its group was committed.
    if (UseUIDLList)
        IdentifierListFile::Save(mailboxFolder_ + UIDLFileName, mail_.UIDL_List);
    // Written only where there is or was something to keep.
    if (hadRefused_ || !mail_.RefusedIdentifiers.empty())
        IdentifierListFile::Save(RefusedListPath(), mail_.RefusedIdentifiers);
}

void IncomingMailSink::KeepAddedSenders() { addressBook_.KeepChanges(); }

void IncomingMailSink::CommitGroup(const std::vector<std::string>& identifiers)
{
    // Commit the group now: its messages are made durable in mailbox 1, then
    // their identifiers are added to the account's list and flushed; only
    // after this may the server delete them. A crash before it fetches this
    // group again, one after it nothing.
    try {
        CommitAttachments();
        mailbox_.SyncMailBox(1);
    } catch (...) {
        heldCount_ = mailbox_.HeldMessages();
        heldPositions_.clear();
        heldAttachEnd_ = committedAttachEnd_;
        throw;
    }
    TakeCommitted(heldCount_);
    heldCount_ = 0;
    heldPositions_.clear();
    committedAttachEnd_ = std::max(committedAttachEnd_, heldAttachEnd_);
    IdentifierListFile::Append(mailboxFolder_ + UIDLFileName, identifiers);
    CountUnread();
}

void IncomingMailSink::CountUnread()
{
    const std::int32_t n = unreadToCount_;
    unreadToCount_ = 0;
    // The messages are stored; only their count can be off.
    mailbox_.IncUnreadCount(mailbox_.MailBoxFileName(1), n);
}

void IncomingMailSink::End() { UIDLManager.reset(); }
