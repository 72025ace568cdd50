#pragma once
// What reply, forward and redirect put into a new compose window, made
// without widgets from the message they start from: the caption, the
// subject, the recipient, the text, and the sender a redirect passes on.

#include "client/core/ComposeFill.h"

#include "transport/MailboxAddress.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ReplyTexts {

using Lines = std::vector<std::string>;

// A reply from a mailbox window quotes stored lines below this index only.
constexpr std::size_t kStoredQuoteEnd = 500;

// The message a command starts from.
struct Source {
    std::string Subject;
    // The index's subject, or its "Subject: " line's when the index cut it.
    std::string ShownSubject;
    // "Name <address>", "address (Name)" or a bare address.
    std::string Sender;
    // The sender's address and name as the structure of its "From: " line
    // gives them, when that line is the sender's: a decoded name may hold
    // quotes and brackets that the text of Sender cannot tell apart.
    std::optional<MailboxAddress> SenderMailbox;
    std::string Date;
    // The lines a view window shows, or the whole stored text when Stored.
    Lines Text;
    bool Stored = false;
};

// A stored message as its index gives it, with the subject of its
// "Subject: " line and, when the index sender field was cut, the sender of
// its "From: " line: index fields hold 40 and 80 bytes. Its text is the
// stored text as the screen shows it (StoredTextInUtf8). The sender's
// address and name come from the structure of the "From: " line when the
// index field names it.
Source FromStore(const std::string& indexSubject, const std::string& indexFrom, const std::string& date,
                 const Lines& text);

using Fill = ComposeFill;

// "Re: " in front unless the subject starts with "re:" in any case.
std::string ReplySubject(const std::string& subject);
// "FWD: " in front unless the subject starts with "fwd:" in any case.
std::string ForwardSubject(const std::string& subject);

// A stored text from its first empty line on; nothing when it has none.
Lines StoredBody(const Lines& text);

// The value of the first header line that starts with name (any case),
// with its continuation lines and its encoded words decoded; none when the
// header block has no such line.
std::optional<std::string> HeaderValue(const Lines& text, const std::string& name);

Fill Reply(const Source& message, bool quote);
Fill Forward(const Source& message);
Fill Redirect(const Source& message);

} // namespace ReplyTexts
