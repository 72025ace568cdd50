#pragma once
// The send queue without widgets: the messages of the pending mailbox, the
// first one read back from its stored layout into the SMTP component, and
// the message that went out moved to the sent mailbox.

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

    // Selects the pending mailbox; true when it holds a message.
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
    void MoveSent();

    // The envelope sender of a queued message: its index sender when that is
    // one of the user's own addresses, else the return address, else ID@POP3 server.
    static std::string QueuedSender(const std::string& indexFrom, const TSettingsVariables& s);

private:
    struct Identity {
        std::string From, Subject, Date;
        std::int32_t Size = 0, Lines = 0, AttachStart = 0, AttachEnd = 0;
        bool operator==(const Identity&) const = default;
    };
    Identity Selected() const;
    void AddAttachments(SendMail& mail);

    TNMailBox& box_;
    TAttachmentManager& attachments_;
    const TSettingsVariables& settings_;
    Identity sent_;
    bool prepared_ = false;
};
