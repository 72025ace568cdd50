#pragma once
// A stored message told apart by its index values, so that it can be found
// again after other windows changed the selection or the mailbox under it.

#include <cstdint>
#include <string>

class TNMailBox;
struct TMailboxIndexRecord;

struct StoredMessageIdentity {
    std::string From, Subject, Date;
    std::int32_t Size = 0, Lines = 0, AttachStart = 0, AttachEnd = 0;
    bool operator==(const StoredMessageIdentity&) const = default;

    // The selected message's.
    static StoredMessageIdentity Of(const TNMailBox& box);
    static StoredMessageIdentity Of(const TMailboxIndexRecord& values);
    // The number of the first message of mailbox with these values, read
    // without the selection; 0 when none has them.
    std::int32_t FindIn(const TNMailBox& box, std::int32_t mailbox) const;
    // Selects mailbox and in it the first message with these values; false when none has them.
    bool SelectIn(TNMailBox& box, std::int32_t mailbox) const;
};
