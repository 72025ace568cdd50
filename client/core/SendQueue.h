#pragma once
// The send queue without widgets: the messages of the pending mailbox, the
// first one read back from its stored layout into the SMTP component, and
// the message that went out moved to the sent mailbox.

#include "client/core/OutgoingLayout.h"
#include "client/core/StoredMessageIdentity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SendMail;
class TAttachmentManager;
class TNMailBox;
struct TMailboxIndexRecord;
struct TSettingsVariables;

class SendQueue {
public:
    SendQueue(TNMailBox& box, TAttachmentManager& attachments, const TSettingsVariables& settings);

    // True when the pending mailbox holds a message.
    bool HasMessages();

    // The flag of a queued message that went out and waits for its move to
    // the sent mailbox: the queue moves it and never sends it again.
    static constexpr char kSentFlag = 'S';
    // The flag of a queued message whose send the program's end cut off after
    // its end of data went out and before the server answered: it may have
    // been delivered, so it is not sent again without the user's word.
    static constexpr char kUnansweredFlag = 'W';

    enum class Prepared { Ready, NoHeaderEnd, AlreadySent, Unanswered };
    // Fills mail from the first pending message, sent at dateText (no zone).
    // A stored text without the empty line that ends its header block is not
    // sent; a message marked as sent is not filled in, only MoveSent moves it;
    // nor is one marked unanswered, unless resend says the user wants it sent again.
    Prepared PrepareFirst(SendMail& mail, const std::string& dateText, bool resend = false);
    // The subject of the message PrepareFirst took, as its index holds it.
    const std::string& Subject() const { return subject_; }
    // Marks the message PrepareFirst took as unanswered, where it is in the pending mailbox.
    void MarkUnanswered();
    // Attachment n of the message could not be read or added; it goes without it.
    std::function<void(std::int32_t n)> OnAttachmentFailed;

    // Moves the message PrepareFirst took to the sent mailbox. Other windows
    // may have changed the selection or the queue meanwhile: the message is
    // found again by its index values, and nothing is moved when it is gone.
    // When the move fails the error is raised, and a message still in the
    // queue is marked as sent there (a flag written in place, which a full
    // disk still takes). The pending mailbox is selected afterwards.
    void MoveSent();
    // Where the message is after MoveSent raised; a mailbox that cannot be
    // read counts as not holding it.
    struct Whereabouts {
        bool InSent = false;
        bool InQueue = false;
        bool MarkedInQueue = false;
    };
    const Whereabouts& AfterFailedMove() const { return whereabouts_; }
    // The message PrepareFirst took is still in the pending mailbox.
    bool SentStillQueued();

    // The envelope sender of a queued message: the From field as typed when
    // Send later stored it (its From line holds it whole, also when the
    // index holds only its first bytes), else its index sender when that is
    // one of the user's own addresses, else the return address, else ID@POP3 server.
    static std::string QueuedSender(const TMailboxIndexRecord& values, const OutgoingLayout::StoredOutgoing& stored,
                                    const TSettingsVariables& s);

private:
    // Attachments first to last of the attachment store.
    void AddAttachments(SendMail& mail, std::int32_t first, std::int32_t last);

    TNMailBox& box_;
    TAttachmentManager& attachments_;
    const TSettingsVariables& settings_;
    // Found again after a failed move, and marked when still queued.
    Whereabouts Locate();

    StoredMessageIdentity sent_;
    bool prepared_ = false;
    // The message taken was marked as sent before.
    bool marked_ = false;
    std::string subject_;
    Whereabouts whereabouts_;
};
