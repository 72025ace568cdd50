#pragma once
// Where the messages of one POP3 transfer go: mailbox 1 with their
// attachments, past the kill list, their senders into the address book, and
// the account's lists of fetched and refused identifiers with mailbox 1's
// unread count. The mail check run binds the transfer's events and hands
// each one here; what the window shows is its own business.

#include "client/core/KillList.h"
#include "transport/GetMail.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAddressBook;
class TAttachmentManager;
class TNMailBox;
class TUIDLManager;

class IncomingMailSink {
public:
    struct Choices {
        // Messages matching the kill list are skipped or deleted.
        bool UseKillFile = false;
        // The senders of stored messages join the address book.
        bool AutoAddAddress = false;
    };
    IncomingMailSink(GetMail& mail, TNMailBox& mailbox, TAttachmentManager& attachments, TAddressBook& addressBook,
                     Choices choices);
    ~IncomingMailSink();

    // The account's identifier list, a file name in the mailbox folder.
    std::string UIDLFileName;
    // Stored messages are deleted on the server.
    bool DeleteFromHost = false;
    // At least one message was stored in mailbox 1 (its group committed).
    bool MessageStored = false;
    // The server has no UIDL: the identifiers go by the messages' X-UIDL lines.
    bool UseUIDLList = true;

    // Before the transfer: the account's lists are read into the component.
    // Raises when one cannot be read; the transfer must not start then, and
    // the lists are not written at its end.
    void Begin();
    // The server said whether it has UIDL ("1") or not ("0").
    void UIDLSupport(const std::string& addinfo);
    // A new message begins: what its attachments left is forgotten.
    void MessageStarts();

    enum class HeaderOutcome { Fetch, Kill, KnownSkip };
    HeaderOutcome HeadersLoaded();
    enum class MessageOutcome { Killed, Empty, Stored };
    // Stores the delivered message; raises when it cannot, so the component
    // ends the transfer without deleting or recording it.
    MessageOutcome MessageLoaded();
    // After a stored message: its sender; true when it is to be deleted on the server.
    bool AfterStored();
    void AttachmentGetLocation(TMIMEAttachment& a);
    void AttachmentStored(const TMIMEAttachment& a);
    // A message the component cannot take; the note the user is told.
    std::string MessageRefused(const std::string& reason);
    // Makes a group durable: mailbox 1 synced, then the identifiers added.
    void CommitGroup(const std::vector<std::string>& identifiers);
    // Adds what was stored since the last count to mailbox 1's unread count.
    void CountUnread();
    // Writes the identifier lists once, at the end of the transfer.
    void WriteIdentifiers();
    // Saves the senders added to the address book, at the end of the transfer.
    void KeepAddedSenders();
    // The transfer is over: the list of known identifiers goes.
    void End();
    // After the last commit of a transfer: the files of parts of a message
    // that was never stored (one cut short) go.
    void DropUnstoredAttachments();
    // Says how many messages a failed store lost, and that they stay on the
    // server; empty when none.
    std::string NotStoredNote() const;

    // A failed store ended the transfer.
    bool StoreFailed() const { return storeFailed_; }
    // The path of the account's list of refused identifiers.
    std::string RefusedListPath() const;

private:
    bool Killed() const;
    void StoreMessage();
    // Messages of mailbox 1 now durable: stored, and counted as unread.
    void TakeCommitted(std::int32_t count);
    // The attachments of the messages given to the store are made durable
    // before those messages are.
    void CommitAttachments();

    GetMail& mail_;
    TNMailBox& mailbox_;
    TAttachmentManager& attachments_;
    TAddressBook& addressBook_;
    Choices choices_;
    std::string mailboxFolder_;
    KillList killList_;
    std::unique_ptr<TUIDLManager> UIDLManager;
    bool identifiersWritten_ = false;
    bool listsRead_ = false;
    bool hadRefused_ = false;
    bool storeFailed_ = false;
    std::int32_t MessageAttachStart = 0;
    std::int32_t MessageAttachEnd = 0;
    std::int32_t CurrentAttachment = 0;
    // Why an attachment of the current message could not be registered.
    std::string attachmentFailure_;
    // Messages held in the store's group, not yet committed; a failed commit drops them.
    std::int32_t heldCount_ = 0;
    // Where each held message stands in the component's open group.
    std::vector<int> heldPositions_;
    // The last attachment number of the messages given to the store, and of those committed.
    std::int32_t heldAttachEnd_ = 0;
    std::int32_t committedAttachEnd_ = 0;
    // Messages a failed store lost in this transfer.
    std::int32_t notStored_ = 0;
    // Messages committed and not yet added to mailbox 1's unread count.
    std::int32_t unreadToCount_ = 0;
};
