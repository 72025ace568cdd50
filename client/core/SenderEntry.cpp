#include "client/core/SenderEntry.h"

#include "platform/TextCodec.h"
#include "store/SettingsUtilities.h"

std::optional<TAddressBookEntry> SenderEntry(const std::string& sender)
{
    std::string address, name;
    SplitAddress(sender, address, name);
    std::string first, last;
    if (const auto blank = name.find(' '); blank != std::string::npos) {
        first = name.substr(0, blank);
        last = name.substr(blank + 1);
    } else {
        last = name;
    }
    if (first.empty())
        first = "-";
    if (last.empty())
        last = "-";
    // A cut address would name someone else.
    if (address.empty() || address.size() > TAddressBookEntry::kEMailBytes)
        return std::nullopt;
    if (const auto blank = last.find(' '); blank != std::string::npos) {
        if (blank == 2 && last[1] == '.') {
            first += " " + last.substr(0, 2);
            last.erase(0, 3);
        } else if (blank == 1) {
            first += " " + last.substr(0, 1);
            last.erase(0, 2);
        }
    }
    // Cut to the fields' sizes before any search, so a long name finds the entry it made before.
    TAddressBookEntry e;
    e.LastName = CutToCapacity(last, 40);
    e.FirstName = CutToCapacity(first, 40);
    e.HomeEMail = address;
    return e;
}
