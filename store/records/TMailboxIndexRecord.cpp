/*
 * Converts mailbox index records to and from 267 packed bytes. EncodeInto writes every field in
 * place, Encode runs it on a zeroed array, and Decode reads back from the same offsets.
 */
#include "store/records/TMailboxIndexRecord.h"

#include "store/records/RecordBytes.h"

namespace {
// Each string takes its capacity plus a length byte: From at 0, To at 81, Subject at 162, Date at
// 203 up to byte 243. Size follows at 244, Lines at 248, Offset at 252, AttachStart at 256,
// AttachEnd at 260, Part at 264 and 265, and Flag at 266.
constexpr std::size_t kFrom = 0, kTo = 81, kSubject = 162, kDate = 203, kLines = 248,
                      kOffset = TMailboxIndexRecord::kOffsetAt, kAttachStart = 256, kAttachEnd = 260, kPart = 264;
constexpr std::size_t kAddressCap = TMailboxIndexRecord::kAddressBytes, kShortCap = 40;

// Only these four strings carry a length byte to check.
constexpr ShortStringField kStrings[] = {{kFrom, kAddressCap, "From"},
                                         {kTo, kAddressCap, "To"},
                                         {kSubject, kShortCap, "Subject"},
                                         {kDate, kShortCap, "Date"}};
} // namespace

void TMailboxIndexRecord::EncodeInto(unsigned char* b) const
{
    PutShortString(b + kFrom, kAddressCap, From);
    PutShortString(b + kTo, kAddressCap, To);
    PutShortString(b + kSubject, kShortCap, Subject);
    PutShortString(b + kDate, kShortCap, Date);
    PutInt32LE(b + kSizeAt, Size);
    PutInt32LE(b + kLines, Lines);
    PutInt32LE(b + kOffset, Offset);
    PutInt32LE(b + kAttachStart, AttachStart);
    PutInt32LE(b + kAttachEnd, AttachEnd);
    // Part is stored as its 16-bit pattern: -1 goes out as FF FF, and the int16 cast in Decode
    // brings it back.
    PutUInt16LE(b + kPart, static_cast<std::uint16_t>(Part));
    b[kFlagAt] = static_cast<unsigned char>(Flag);
}

TMailboxIndexRecord::Bytes TMailboxIndexRecord::Encode() const
{
    Bytes b{};
    // EncodeInto covers every byte, so Encode gives the same bytes as encoding into any zeroed
    // buffer.
    EncodeInto(b.data());
    return b;
}

TMailboxIndexRecord TMailboxIndexRecord::Decode(const unsigned char* b)
{
    TMailboxIndexRecord r;
    r.From = GetShortString(b + kFrom, kAddressCap);
    r.To = GetShortString(b + kTo, kAddressCap);
    r.Subject = GetShortString(b + kSubject, kShortCap);
    r.Date = GetShortString(b + kDate, kShortCap);
    r.Size = GetInt32LE(b + kSizeAt);
    r.Lines = GetInt32LE(b + kLines);
    r.Offset = GetInt32LE(b + kOffset);
    r.AttachStart = GetInt32LE(b + kAttachStart);
    r.AttachEnd = GetInt32LE(b + kAttachEnd);
    r.Part = static_cast<std::int16_t>(GetUInt16LE(b + kPart));
    r.Flag = static_cast<char>(b[kFlagAt]);
    return r;
}

std::string TMailboxIndexRecord::LengthProblem(const unsigned char* b) { return ::LengthProblem(b, kStrings); }
