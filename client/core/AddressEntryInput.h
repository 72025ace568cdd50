#pragma once
// What the address book's entry dialog holds, its input checks and the entry
// it makes. Texts are bytes (UTF-8), as stored.

#include <optional>
#include <string>

struct TAddressBookEntry;

struct AddressEntryInput {
    std::string LastName, FirstName, Organization, HomeEMail, WorkEMail, NickName;

    // The edit a failed check puts the focus on.
    enum class Field { LastName, FirstName, HomeEMail, WorkEMail };
    struct Problem {
        std::string Message;
        Field Focus;
    };
    // The checks in their order; each name that passes gets its first letter
    // in upper case before the next check runs. The first that fails, or none.
    // An address longer than its field fails: cut, it would name someone else.
    std::optional<Problem> Check();

    static AddressEntryInput From(const TAddressBookEntry& e);
    // e's six fields := the input, each cut to its capacity.
    void ApplyTo(TAddressBookEntry& e) const;
};

// Why address (a "home" or "work" one, or a sender's) does not fit into the
// address book; none when it fits.
std::optional<std::string> AddressTooLongText(const std::string& address, const std::string& kind);
