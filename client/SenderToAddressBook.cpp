#include "client/SenderToAddressBook.h"

#include "platform/TextCodec.h"
#include "store/SettingsUtilities.h"
#include "store/TAddressBook.h"
#include "store/TAddressBookEntry.h"

#include <exception>

void AddSenderToAddressBook(TAddressBook& book, const std::string& from)
{
    std::string address, name;
    SplitAddress(from, address, name);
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
    if (address.empty())
        return;
    // An initial between first and last name belongs to the first name.
    const auto blank = last.find(' ');
    if (blank == 2 && last[1] == '.') {
        first += " " + last.substr(0, 2);
        last.erase(0, 3);
    } else if (blank == 1) {
        first += " " + last.substr(0, 1);
        last.erase(0, 2);
    }
    // Cut before the search, so a long name finds the entry it made before.
    address = CutToCapacity(address, 60);
    first = CutToCapacity(first, 40);
    last = CutToCapacity(last, 40);
    if (book.FindEntry(first, last, address) != 0)
        return;
    TAddressBookEntry entry;
    entry.LastName = last;
    entry.FirstName = first;
    entry.HomeEMail = address;
    try {
        book.AddEntry(entry);
    } catch (const std::exception&) {
        // A full address book takes no more senders.
    }
}
