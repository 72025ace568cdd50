/*
 * Builds an address-book entry from a From value with SenderEntry and adds it unless one with the
 * same names and address exists; the only text ever returned is the too-long notice.
 */
#include "client/core/SenderToAddressBook.h"

#include "client/core/AddressEntryInput.h"
#include "client/core/SenderEntry.h"
#include "store/SettingsUtilities.h"
#include "store/TAddressBook.h"
#include "store/records/TAddressBookEntry.h"

#include <exception>

std::optional<std::string> AddSenderToAddressBook(TAddressBook& book, const std::string& from)
{
    const auto entry = SenderEntry(from);
    // No entry: an empty address gives no text, a too-long one gives AddressTooLongText's notice.
    if (!entry) {
        std::string address, name;
        SplitAddress(from, address, name);
        const auto tooLong = AddressTooLongText(address, "sender's");
        return tooLong ? std::optional(*tooLong + " The sender is not added.") : std::nullopt;
    }
    if (book.FindEntry(entry->FirstName, entry->LastName, entry->HomeEMail) != 0)
        return std::nullopt;
    try {
        book.AddEntry(*entry);
    } catch (const std::exception&) {
        // A full address book takes no more senders.
    }
    return std::nullopt;
}
