#pragma once
// What the compose window hands to sending, without widgets: the message as
// typed, the stored layout of an outgoing message made from it, the SMTP
// component filled for Send now, and the copy stored in a mailbox.

#include "store/records/TSendAttachment.h"

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SendMail;
class TAddressBook;
class TAttachmentManager;
class TNMailBox;
struct TSettingsVariables;

// The compose window's content.
struct ComposedMessage {
    std::string From;                     // the From field's text
    std::string ToText, CcText, BccText;  // what the three recipient fields show
    std::vector<std::string> To, Cc, Bcc; // entries "address|name" or a bare address
    std::string Subject;
    std::vector<std::string> Lines; // the editor's lines
    std::vector<TSendAttachment> Attachments;
    // The window redirects a message: it goes out under its sender's name.
    bool Redirect = false;
    std::string RedirectName, RedirectAddress;
};

namespace OutgoingLayout {

// The mailboxes of the sending side.
constexpr std::int32_t kSentMailbox = 2;
// Where edit pending's queued copy goes once the message is sent or queued again.
constexpr std::int32_t kTrashMailbox = 3;
constexpr std::int32_t kPendingMailbox = 4;

// An empty list takes the entries its field's text gives, when there is one.
void TakeTypedRecipients(ComposedMessage& m);
// A list whose first entry is a name without address ("|name") gets a blank in front of it.
void MarkNameWithoutAddress(ComposedMessage& m);
bool HasRecipients(const ComposedMessage& m);
// The parts of the three fields' texts that name nobody and would be lost,
// in field order (ComposeRecipients::UnknownParts).
std::vector<std::string> UnknownRecipients(const ComposedMessage& m, const TAddressBook& book);

// The first line of the stored layout: the user's name and the From field's
// text, ID@POP3 server when that is empty.
std::string FromLine(const std::string& from, const TSettingsVariables& s);

// The copy a mailbox keeps: the stored layout, then the signature sending appended.
std::vector<std::string> StoredText(const ComposedMessage& m, const std::vector<std::string>& signature,
                                    const TSettingsVariables& s, const std::string& dateText);

// The stored layout up to the editor's lines: the header block, its empty
// line, the text. dateText has no zone.
std::vector<std::string> BuildMessageText(const ComposedMessage& m, const TSettingsVariables& s,
                                          const std::string& dateText);

// A stored outgoing text read back: the recipients and subject of its header
// block and the text below the block's empty line.
struct StoredOutgoing {
    std::vector<std::string> To, Cc, Bcc; // entries "address|name" or a bare address
    std::optional<std::string> Subject;
    std::string FromLine; // the block's first "From: " line, whole
    std::string DateLine; // its first "Date: " line, whole
    std::vector<std::string> Text;
};
// Nothing when the text has no empty line ending its header block. The
// "To: ", "cc: " and "Bcc: " lines are ours and compared as written; an
// address line without an address (a bare name) takes the name as its address.
std::optional<StoredOutgoing> ReadStoredText(const std::vector<std::string>& text);
// A stored address line's value back into a list entry.
std::string StoredEntry(const std::string& value);

// The sender: from, else the return address, else ID@POP3 server.
std::string SenderAddress(const std::string& from, const TSettingsVariables& s);
// The TimeZone setting's default: no zone of the user's, the local time's offset.
constexpr const char* kUnsetTimeZone = "+0000";
// The date text of a message sent at when: in the user's zone when one is
// set, else in local time.
std::string DateText(const TSettingsVariables& s, const QDateTime& when);
// The zone written after a date text made at when: the user's TimeZone when
// it is "+hhmm" or "-hhmm" but the default, else the local time's offset then (daylight
// saving included).
std::string DateZone(const TSettingsVariables& s, const QDateTime& when);
// The header lines every sent message carries: the receipt request when on,
// Date (dateText and its zone), a new Message-ID, Organization and X-Mailer.
void AddSendHeaders(SendMail& mail, const TSettingsVariables& s, const std::string& dateText);
// Fills mail for Send now; signature is appended to the text.
void FillSendNow(SendMail& mail, const ComposedMessage& m, const std::vector<std::string>& signature,
                 const TSettingsVariables& s, const std::string& dateText);

// The index's sender field of a Send now copy: the first recipient as "name <address>".
std::string FirstRecipientText(const ComposedMessage& m);

// Registers the attachments as records pointing at the user's own files;
// the first and last number, or 0 and 0.
std::pair<std::int32_t, std::int32_t> RegisterAttachments(TAttachmentManager& store,
                                                          const std::vector<TSendAttachment>& attachments);

// Appends text as a copy to mailbox with the index values of an outgoing message.
void StoreCopy(TNMailBox& box, TAttachmentManager& attachments, std::int32_t mailbox, std::vector<std::string> text,
               const ComposedMessage& m, const std::string& indexFrom, const TSettingsVariables& s,
               const std::string& dateText, char flag = 'U');

} // namespace OutgoingLayout
