#include "client/core/SenderToAddressBook.h"

#include "client/core/SenderEntry.h"
#include "store/TAddressBook.h"
#include "store/records/TAddressBookEntry.h"

#include <exception>

void AddSenderToAddressBook(TAddressBook& book, const std::string& from)
{
    const auto entry = SenderEntry(from);
    if (!entry || book.FindEntry(entry->FirstName, entry->LastName, entry->HomeEMail) != 0)
        return;
    try {
        book.AddEntry(*entry);
    } catch (const std::exception&) {
        // A full address book takes no more senders.
    }
}
