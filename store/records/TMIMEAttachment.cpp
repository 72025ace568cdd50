/*
 * Packs an attachment into a 928-byte record and unpacks it, with every field at a fixed offset.
 * LengthProblem checks the length bytes of the same string fields.
 */
#include "store/records/TMIMEAttachment.h"

#include "store/records/RecordBytes.h"

namespace {
// Offsets of the packed record.
constexpr std::size_t kFileName = 0, kContentType = 256, kDisposition = 337, kDescription = 368, kSizeAt = 624,
                      kContentID = 628, kStoragePath = 669, kStoredCopy = 925;
} // namespace

TMIMEAttachment::Bytes TMIMEAttachment::Encode() const
{
    // Each string takes its capacity plus a length byte: 0+256=256, 256+81=337, 337+31=368,
    // 368+256=624. Size then takes 4 bytes (624 to 628), 628+41=669 and 669+256=925, with
    // StoredCopy at 925. The zeroed array leaves bytes 926 and 927 at zero.
    Bytes b{};
    PutShortString(&b[kFileName], 255, FileName);
    PutShortString(&b[kContentType], 80, ContentType);
    PutShortString(&b[kDisposition], 30, Disposition);
    PutShortString(&b[kDescription], 255, Description);
    PutInt32LE(&b[kSizeAt], Size);
    PutShortString(&b[kContentID], 40, ContentID);
    PutShortString(&b[kStoragePath], 255, StoragePath);
    b[kStoredCopy] = StoredCopy;
    return b;
}

TMIMEAttachment TMIMEAttachment::Decode(const unsigned char* b)
{
    TMIMEAttachment a;
    a.FileName = GetShortString(b + kFileName, 255);
    a.ContentType = GetShortString(b + kContentType, 80);
    a.Disposition = GetShortString(b + kDisposition, 30);
    a.Description = GetShortString(b + kDescription, 255);
    a.Size = GetInt32LE(b + kSizeAt);
    a.ContentID = GetShortString(b + kContentID, 40);
    a.StoragePath = GetShortString(b + kStoragePath, 255);
    a.StoredCopy = b[kStoredCopy];
    return a;
}

std::string TMIMEAttachment::LengthProblem(const unsigned char* b)
{
    // Only the six strings have a length byte; Size and StoredCopy are not checked.
    static constexpr ShortStringField kStrings[] = {
        {kFileName, 255, "file name"},      {kContentType, 80, "content type"}, {kDisposition, 30, "disposition"},
        {kDescription, 255, "description"}, {kContentID, 40, "content ID"},     {kStoragePath, 255, "storage path"}};
    return ::LengthProblem(b, kStrings);
}
