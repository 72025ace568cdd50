#pragma once
// The send queue without widgets: the messages of the pending mailbox, the
// first one read back from its stored layout into the SMTP component, and
// the message that went out moved to the sent mailbox.

#include "client/core/StoredMessageIdentity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SendMail;
class TAttachmentManager;
class TNMailBox;
struct TSettingsVariables;

class SendQueue {
public:
    SendQueue(TNMailBox& box, TAttachmentManager& attachments, const TSettingsVariables& settings);

    // True when the pending mailbox holds a message.
    bool HasMessages();

    enum class Prepared { Ready, NoHeaderEnd };
    // Fills mail from the first pending message, sent at dateText (no zone).
    // A stored text without the empty line that ends its header block is not sent.
    Prepared PrepareFirst(SendMail& mail, const std::string& dateText);
    // Attachment n of the message could not be read or added; it goes without it.
    std::function<void(std::int32_t n)> OnAttachmentFailed;

    // Moves the message PrepareFirst filled to the sent mailbox. Other windows
    // may have changed the selection or the queue meanwhile: the message is
    // found again by its index values, and nothing is moved when it is gone.
    // When the sent mailbox cannot take it, it leaves the queue all the same
    // (it went out) and the move's error is raised. The pending mailbox is
    // selected afterwards.
    void MoveSent();
    // The message PrepareFirst filled is still in the pending mailbox.
    bool SentStillQueued();

    // The envelope sender of a queued message: its index sender when that is
    // one of the user's own addresses or the From field as typed (the stored
    // From line is the one written for it), else the return address, else
    // ID@POP3 server.
    static std::string QueuedSender(const std::string& indexFrom, const std::string& storedFromLine,
                                    const TSettingsVariables& s);

private:
    // Attachments first to last of the attachment store.
    void AddAttachments(SendMail& mail, std::int32_t first, std::int32_t last);

    TNMailBox& box_;
    TAttachmentManager& attachments_;
    const TSettingsVariables& settings_;
    StoredMessageIdentity sent_;
    bool prepared_ = false;
};
