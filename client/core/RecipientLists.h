#pragma once
// The To, cc and Bcc lists of the address selection: entries are an address,
// "|" and the name ("ann@example.org|Ann Smith"), or any other text (a typed
// or loaded address). A list never holds the same entry twice, compared
// without regard to letter case.

#include <string>
#include <vector>

struct TAddressBookEntry;

namespace RecipientLists {

using List = std::vector<std::string>;

// The list entries of a book entry: its home address first, then its work
// address, each with the first and last name; none without an address.
// Control characters are left out, so no entry can split a header line.
List EntriesOf(const TAddressBookEntry& e);

// Adds entry to target unless it is there, and takes it out of the other two lists.
void Add(List& target, List& otherA, List& otherB, const std::string& entry);

// lines without the repeats of an earlier line, in their order.
List WithoutRepeats(const List& lines);

// The row text of an entry: the name, " (", the address and ")"; an entry
// without "|" is all name, so a bare address shows with an empty "()".
std::string RowText(const std::string& entry);

} // namespace RecipientLists
