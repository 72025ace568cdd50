#pragma once
// An address book entry for tests, by its names and addresses.

#include "store/records/TAddressBookEntry.h"

#include <string>

inline TAddressBookEntry BookEntry(const std::string& first, const std::string& last, const std::string& home = "",
                                   const std::string& work = "")
{
    TAddressBookEntry e;
    e.FirstName = first;
    e.LastName = last;
    e.HomeEMail = home;
    e.WorkEMail = work;
    return e;
}
