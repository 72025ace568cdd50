#pragma once
// Record 0 of a mailbox index. Only four of its 267 bytes' fields mean
// anything; the others keep whatever the last append left there.

#include <cstddef>
#include <cstdint>

struct TMailboxIndexHeader {
    std::int32_t MailboxSize = 0; // bytes in the message file
    std::int32_t TrashSize = 0;   // of them, bytes of deleted messages
    std::int32_t NextOffset = 0;  // where the next text goes; equals MailboxSize
    std::int32_t Count = 0;       // messages; a signed 16-bit field on disk

    // Writes the four fields into the 267 bytes at b, leaving the others.
    void EncodeInto(unsigned char* b) const;
    static TMailboxIndexHeader Decode(const unsigned char* b);

    bool operator==(const TMailboxIndexHeader&) const = default;
};
