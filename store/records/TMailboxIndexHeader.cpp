/*
 * Reads and writes the four meaningful header fields at fixed offsets, directly in a 267-byte
 * buffer.
 */
#include "store/records/TMailboxIndexHeader.h"

#include "store/records/RecordBytes.h"

namespace {
constexpr std::size_t kMailboxSize = 244, kTrashSize = 248, kNextOffset = 252, kCount = 264;
}

void TMailboxIndexHeader::EncodeInto(unsigned char* b) const
{
    PutInt32LE(b + kMailboxSize, MailboxSize);
    PutInt32LE(b + kTrashSize, TrashSize);
    PutInt32LE(b + kNextOffset, NextOffset);
    // Only the low 16 bits go to disk, and Decode reads them as signed. A count of 40000 therefore
    // comes back as -25536.
    PutUInt16LE(b + kCount, static_cast<std::uint16_t>(Count));
}

TMailboxIndexHeader TMailboxIndexHeader::Decode(const unsigned char* b)
{
    TMailboxIndexHeader h;
    h.MailboxSize = GetInt32LE(b + kMailboxSize);
    h.TrashSize = GetInt32LE(b + kTrashSize);
    h.NextOffset = GetInt32LE(b + kNextOffset);
    h.Count = static_cast<std::int16_t>(GetUInt16LE(b + kCount));
    return h;
}
