/*
 * Reads the records that follow a mailbox index's header into entries keyed by message offset,
 * keeping each record's flag and attachment numbers. It then sorts them by offset and keeps one
 * entry per offset. Find looks up an entry by offset, trying the slot after its last hit first and
 * falling back to binary search, and it also requires the size to match. Load resets that hint, so
 * it must run before any Find.
 */
#include "converter/OldIndexMarks.h"

#include "converter/ConverterFile.h"
#include "converter/ConverterLimits.h"
#include "converter/MailboxIndexLayout.h"

#include <algorithm>
#include <vector>

namespace {
// Decodes a little-endian 32-bit value: bytes 01 00 00 00 give 1, and FF FF FF FF give -1 after
// the cast.
std::int32_t Int32At(const char* record, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(record + at);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                     std::uint32_t(b[3]) << 24);
}
} // namespace

void OldIndexMarks::Load(const std::string& path)
{
    namespace L = MailboxIndexLayout;
    marks_.clear();
    next_ = 0;
    if (!ConverterFile::Exists(path))
        return;
    ConverterFile file = ConverterFile::OpenForReading(path);
    // Every full record after the header counts: the header's Count may be the
    // damaged part. No index holds more records than its 16-bit count allows.
    const std::int64_t records = std::min<std::int64_t>(file.Size() / std::int64_t(L::RecordSize) - 1,
                                                        ConverterLimits::MaxMessages);
    // A file holding only the header gives 0, and an empty file gives -1, so both yield no marks.
    if (records <= 0)
        return;
    // The buffer holds up to 256 records per read, and reading starts just past the header record.
    std::vector<char> bytes(256 * L::RecordSize);
    std::int64_t position = L::RecordSize;
    for (std::int64_t left = records; left > 0;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, 256)) * L::RecordSize;
        const std::size_t got = file.ReadAt(bytes.data(), want, position);
        // Only whole records inside got are parsed; a trailing partial record is ignored.
        for (std::size_t at = 0; at + L::RecordSize <= got; at += L::RecordSize) {
            const char* record = bytes.data() + at;
            const std::int64_t offset = Int32At(record, L::Offset);
            const std::int64_t size = Int32At(record, L::Size);
            // A negative offset or a size of zero or less cannot locate a text, so the record is
            // skipped.
            if (offset < 0 || size <= 0)
                continue;
            marks_.push_back(
                {offset, size, {record[L::Flag], Int32At(record, L::AttachStart), Int32At(record, L::AttachEnd)}});
        }
        // A short read means the file ended early, so reading stops.
        if (got < want)
            break;
        left -= static_cast<std::int64_t>(got / L::RecordSize);
        position += static_cast<std::int64_t>(got);
    }
    // The first record of an offset wins.
    const auto byOffset = [](const Entry& a, const Entry& b) { return a.Offset < b.Offset; };
    // stable_sort keeps file order among equal offsets, which lets unique keep the earliest record
    // of each.
    std::stable_sort(marks_.begin(), marks_.end(), byOffset);
    marks_.erase(
        std::unique(marks_.begin(), marks_.end(), [](const Entry& a, const Entry& b) { return a.Offset == b.Offset; }),
        marks_.end());
}

const IndexMarks* OldIndexMarks::Find(std::int64_t offset, std::int64_t size) const
{
    std::size_t at = next_;
    // The hinted slot matches at once when offsets are asked in ascending order.
    if (at >= marks_.size() || marks_[at].Offset != offset) {
        const auto it = std::lower_bound(marks_.begin(), marks_.end(), offset,
                                         [](const Entry& e, std::int64_t o) { return e.Offset < o; });
        at = static_cast<std::size_t>(it - marks_.begin());
        if (at == marks_.size() || it->Offset != offset)
            return nullptr;
    }
    // The hint advances even when the size then mismatches, so the next ascending lookup still
    // hits it first.
    next_ = at + 1;
    // A matching offset with a different size describes another text, so it yields no marks.
    if (marks_[at].Size != size)
        return nullptr;
    return &marks_[at].Marks;
}
