#pragma once
// The mailboxes of an address field read by its structure (RFC 5322 3.4):
// quoted strings, comments and angle brackets are found in the value as it
// stands, and encoded words (RFC 2047) are decoded only after that, so a
// decoded name may hold quotes, brackets or commas of its own.

#include <optional>
#include <string>
#include <string_view>

struct MailboxAddress {
    std::string Address;
    std::string Name; // decoded text; empty when the mailbox names nobody
    bool operator==(const MailboxAddress&) const = default;

    // The first mailbox of an address field's unfolded value (a group's
    // first member); none when the value holds no address.
    static std::optional<MailboxAddress> FirstOf(std::string_view value);
};

// An address field's value as text, as DecodeHeaderWords gives it, except that a
// display name whose encoded words decode to specials is written as a quoted
// string, so that the text keeps the structure of the value it came from.
std::string AddressFieldText(std::string_view value);
