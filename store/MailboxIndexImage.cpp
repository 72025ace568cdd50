/*
 * Holds one index file's bytes in memory, with the header decoded at construction. Record slices
 * record n at n * kSize and validates it through CheckedRecord, the same check the compactor
 * applies while copying. ApplyAppend and ApplyFlag patch the image after the store changes the
 * file, so the image stays in step without reading the index again.
 */
#include "store/MailboxIndexImage.h"

#include "store/EMailboxDamaged.h"

#include <cstring>

namespace {
const unsigned char* At(const std::string& bytes, std::size_t pos)
{
    return reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
}
} // namespace

// header_ is decoded from bytes_ after the move. This works because bytes_ is declared before
// header_ and so is initialised first.
MailboxIndexImage::MailboxIndexImage(std::string path, std::string bytes)
    : path_(std::move(path)), bytes_(std::move(bytes)), header_(TMailboxIndexHeader::Decode(At(bytes_, 0)))
{
}

std::string MailboxIndexImage::TakeBytes()
{
    // The header is reset so that Count reads 0 once the bytes are gone.
    header_ = {};
    path_.clear();
    return std::move(bytes_);
}

TMailboxIndexRecord MailboxIndexImage::Record(std::int32_t n) const
{
    return CheckedRecord(At(bytes_, std::size_t(n) * TMailboxIndexRecord::kSize), n, header_.MailboxSize, path_);
}

bool MailboxIndexImage::ApplyAppend(const TMailboxIndexHeader& before, std::string_view records,
                                    const TMailboxIndexRecord::Bytes& headerBytes)
{
    // The append is taken only by an image still exactly at before: the same header and exactly
    // before.Count + 1 records, e.g. 4 records for Count 3. Otherwise nothing changes and false is
    // returned.
    if (!(header_ == before) || bytes_.size() != std::size_t(before.Count + 1) * TMailboxIndexRecord::kSize)
        return false;
    bytes_.append(records);
    // The new header bytes replace record 0 and are decoded again, so header_ and bytes_ agree.
    std::memcpy(bytes_.data(), headerBytes.data(), headerBytes.size());
    header_ = TMailboxIndexHeader::Decode(At(bytes_, 0));
    return true;
}

void MailboxIndexImage::ApplyFlag(std::int32_t n, char flag)
{
    // Numbers outside 1 to Count are ignored.
    if (n >= 1 && n <= header_.Count)
        bytes_[std::size_t(n) * TMailboxIndexRecord::kSize + TMailboxIndexRecord::kFlagAt] = flag;
}

TMailboxIndexRecord MailboxIndexImage::CheckedRecord(const unsigned char* b, std::int32_t n, std::int32_t mailboxSize,
                                                     const std::string& path)
{
    const std::string where = "record " + std::to_string(n);
    if (const std::string problem = TMailboxIndexRecord::LengthProblem(b); !problem.empty())
        throw EMailboxDamaged(path, where + ": " + problem);
    TMailboxIndexRecord r = TMailboxIndexRecord::Decode(b);
    // Offset + Size is summed in 64 bits. With a file of 1000 bytes, Offset 900 and Size 200 end
    // at 1100 and are refused.
    if (r.Size < 1 || r.Offset < 0 || std::int64_t(r.Offset) + r.Size > mailboxSize)
        throw EMailboxDamaged(path, where + " points at bytes " + std::to_string(r.Offset) + " to " +
                                        std::to_string(std::int64_t(r.Offset) + r.Size) +
                                        ", outside the message file of " + std::to_string(mailboxSize) + " bytes");
    return r;
}
