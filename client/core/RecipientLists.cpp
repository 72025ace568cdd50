/*
 * Keeps the three recipient lists free of case-blind repeats: Holds and Remove compare with
 * SameText, Add moves an entry into one list and out of the other two, and WithoutRepeats keeps
 * the first of each group.
 */
#include "client/core/RecipientLists.h"

#include "platform/AsciiCase.h"
#include "platform/ControlCharacters.h"
#include "store/records/TAddressBookEntry.h"

#include <algorithm>

namespace {
// The longest name a row shows.
constexpr std::size_t kRowNameLimit = 999;

bool Holds(const RecipientLists::List& list, const std::string& entry)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return SameText(s, entry); });
}

void Remove(RecipientLists::List& list, const std::string& entry)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::string& s) { return SameText(s, entry); }),
               list.end());
}
} // namespace

RecipientLists::List RecipientLists::EntriesOf(const TAddressBookEntry& e)
{
    // With both name parts empty the name is a single blank, so an address still gives an entry
    // such as "a@b| ".
    const std::string name = WithoutControlCharacters(e.FirstName + " " + e.LastName);
    List out;
    for (const std::string* address : {&e.HomeEMail, &e.WorkEMail}) {
        const std::string clean = WithoutControlCharacters(*address);
        if (!clean.empty())
            out.push_back(clean + "|" + name);
    }
    return out;
}

void RecipientLists::Add(List& target, List& otherA, List& otherB, const std::string& entry)
{
    // The other two lists lose the entry even when target already held it, so with three distinct
    // lists the entry ends up only in target.
    if (!Holds(target, entry))
        target.push_back(entry);
    Remove(otherA, entry);
    Remove(otherB, entry);
}

RecipientLists::List RecipientLists::WithoutRepeats(const List& lines)
{
    List out;
    for (const std::string& line : lines)
        if (!Holds(out, line))
            out.push_back(line);
    return out;
}

std::string RecipientLists::RowText(const std::string& entry)
{
    const auto bar = entry.find('|');
    const std::string address = bar == std::string::npos ? std::string() : entry.substr(0, bar);
    // Only the name is cut to kRowNameLimit characters, not the address: "a@b|Ann" gives "Ann
    // (a@b)".
    const std::string name = (bar == std::string::npos ? entry : entry.substr(bar + 1)).substr(0, kRowNameLimit);
    return name + " (" + address + ")";
}
