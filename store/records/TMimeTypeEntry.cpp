/*
 * Packs a MIME table row into 333 bytes and back, with every field at a fixed offset.
 */
#include "store/records/TMimeTypeEntry.h"

#include "store/records/RecordBytes.h"

namespace {
// MimeType takes 0 to 40 with its length byte, UserViewer 41, Description 42 to 72, Viewer 73 to
// 328 and Extension 329 to 332, which makes 333.
constexpr std::size_t kMimeType = 0, kUserViewer = 41, kDescription = 42, kViewer = 73, kExtension = 329;
}

TMimeTypeEntry::Bytes TMimeTypeEntry::Encode() const
{
    Bytes b{};
    PutShortString(&b[kMimeType], 40, MimeType);
    b[kUserViewer] = UserViewer;
    PutShortString(&b[kDescription], 30, Description);
    PutShortString(&b[kViewer], 255, Viewer);
    PutShortString(&b[kExtension], 3, Extension);
    return b;
}

TMimeTypeEntry TMimeTypeEntry::Decode(const unsigned char* b)
{
    TMimeTypeEntry e;
    e.MimeType = GetShortString(b + kMimeType, 40);
    e.UserViewer = b[kUserViewer];
    e.Description = GetShortString(b + kDescription, 30);
    e.Viewer = GetShortString(b + kViewer, 255);
    e.Extension = GetShortString(b + kExtension, 3);
    return e;
}
