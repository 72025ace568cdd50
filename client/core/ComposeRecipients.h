#pragma once
// What the compose window does with its header fields without widgets: the
// typed text of a To, cc or Bcc field turned into list entries, the field text
// a list shows, the address of a clicked e-mail link and the From list's
// addresses.

#include <optional>
#include <string>
#include <vector>

class TAddressBook;
struct TSettingsVariables;

namespace ComposeRecipients {

using List = std::vector<std::string>;

// The parts of a field's text, split at commas and semicolons that stand
// outside double quotes and angle brackets; trimmed, empty parts left out.
// Parts without "@" right before a "Name <address>" belong to its name
// ("Doe, Jane <jane@x>" is one part).
List Split(const std::string& text);

// The field text a list shows: each entry's name (the text after "|", the
// whole entry when it has none), joined by ", ".
std::string FieldText(const List& entries);

// The entry for a typed part with "@": "address|name" for "Name <address>" or
// "address (Name)", the address alone when no name is given. Nothing when the
// address holds a "|", which an entry cannot carry.
std::optional<std::string> AddressEntry(const std::string& part);

// The entries of a field's text that no list holds, for sending: each part
// with "@" as AddressEntry gives it, any other part as it stands.
List TypedEntries(const std::string& text);

// What a field's text gives: its entries, and the parts that name nobody.
struct Resolution {
    List Entries;
    List Unknown;
};

// The list for a field left with text. While the text is what current shows,
// current stays; otherwise each part becomes an entry: the text an entry of
// current shows (as the screen shows its bytes) keeps that entry, each entry
// once; a part with "@" as AddressEntry gives it; a nickname of the book (any
// letter case) its home address, "|" and the part as typed. Other parts are
// unknown.
Resolution ResolveParts(const std::string& text, const List& current, const TAddressBook& book);
List Resolve(const std::string& text, const List& current, const TAddressBook& book);

// The parts of a field's text that Send now cannot send to: the unknown parts,
// except one part alone that holds no "|" (it goes as typed).
List UnknownParts(const std::string& text, const List& current, const TAddressBook& book);

// A clicked e-mail link's address: a leading "mailto:" (any case) removed.
std::string LinkAddress(const std::string& link);

// The From list: the return address, the main account's address, then the
// additional accounts' addresses, each when configured.
List FromAddresses(const TSettingsVariables& s);

} // namespace ComposeRecipients
