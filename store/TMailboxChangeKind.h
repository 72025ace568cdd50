#pragma once
// What the mailbox store tells registered message lists about a change.

#include <cstdint>

enum TMailboxChangeKind : std::uint8_t {
    mcMessageAdded = 0,   // Index: the new message's number (the new count)
    mcMessageDeleted = 1, // Index: the removed number; higher ones moved down by one
    mcFlagChanged = 2,    // Index: the message's number
    mcMailboxEmptied = 3, // Index: 0
    mcStoreDestroyed = 5, // Index: 0; the store is going away
};
