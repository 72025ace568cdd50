#pragma once
// Mailbox stems become file names in the mailbox folder, so only plain ones
// are accepted: letters, digits, "-" and "_", 1 to 8 of them, and
// none of the scratch names of the store and the repair utility.

#include <string>
#include <string_view>

bool IsValidMailboxStem(std::string_view stem);

// One of the scratch names in any letter case: a new mailbox may not take it,
// since a copied-in or case-blind file system would mix the two up.
bool IsReservedMailboxStem(std::string_view stem);

// Raises EAppError naming the stem when it is not valid.
void CheckMailboxStem(const std::string& stem);
