/*
 * Checks and stores what the address book's entry dialog holds. Check runs its tests in a fixed
 * order and stops at the first failure, upper-casing each name's first letter as soon as that name
 * passes. ApplyTo copies the six fields into an entry and then replaces it with its AsStored form.
 */
#include "client/core/AddressEntryInput.h"

#include "platform/AsciiCase.h"
#include "store/records/TAddressBookEntry.h"

#include <tuple>

namespace {
// A name must start with a letter A to Z once upper-cased; an accented letter does not count.
bool StartsWithLetter(const std::string& name)
{
    // name must not be empty; Check tests for emptiness before each call.
    const char c = AsciiUpper(name[0]);
    return c >= 'A' && c <= 'Z';
}
} // namespace

std::optional<std::string> AddressTooLongText(const std::string& address, const std::string& kind)
{
    // An address of exactly kEMailBytes bytes fits; one byte more gives the message with its
    // length.
    if (address.size() <= TAddressBookEntry::kEMailBytes)
        return std::nullopt;
    return "The " + kind + " e-mail address " + address + " is " + std::to_string(address.size()) +
           " bytes long; the address book holds addresses of at most " +
           std::to_string(TAddressBookEntry::kEMailBytes) + " bytes.";
}

std::optional<AddressEntryInput::Problem> AddressEntryInput::Check()
{
    if (LastName.empty())
        return Problem{"You must specify a Last Name.", Field::LastName};
    if (!StartsWithLetter(LastName))
        return Problem{"The Last Name must start with a letter.", Field::LastName};
    LastName[0] = AsciiUpper(LastName[0]);
    if (FirstName.empty())
        return Problem{"You must specify a First Name.", Field::FirstName};
    if (!StartsWithLetter(FirstName))
        return Problem{"The First Name must start with a letter.", Field::FirstName};
    FirstName[0] = AsciiUpper(FirstName[0]);
    // One address is enough; when both are empty, the focus goes to the home field.
    if (HomeEMail.empty() && WorkEMail.empty())
        return Problem{"You must specify either a home or work e-mail address.", Field::HomeEMail};
    // Home is checked before work, so when both are too long only the home one is reported.
    for (const auto& [address, kind, field] : {std::tuple{&HomeEMail, "home", Field::HomeEMail},
                                               std::tuple{&WorkEMail, "work", Field::WorkEMail}})
        if (const auto problem = AddressTooLongText(*address, kind))
            return Problem{*problem, field};
    return std::nullopt;
}

AddressEntryInput AddressEntryInput::From(const TAddressBookEntry& e)
{
    return {e.LastName, e.FirstName, e.Organization, e.HomeEMail, e.WorkEMail, e.NickName};
}

void AddressEntryInput::ApplyTo(TAddressBookEntry& e) const
{
    e.LastName = LastName;
    e.FirstName = FirstName;
    e.HomeEMail = HomeEMail;
    e.WorkEMail = WorkEMail;
    e.NickName = NickName;
    e.Organization = Organization;
    e = e.AsStored();
}
