#pragma once
// The address-book entry a view window's sender button adds: the sender's
// display name split into first and last name, a middle initial kept with
// the first name.

#include "store/records/TAddressBookEntry.h"

#include <optional>
#include <string>

// The entry for the sender text ("Name <address>" or a bare address);
// nothing when it holds no address or one too long for the entry's field.
std::optional<TAddressBookEntry> SenderEntry(const std::string& sender);
