#include "converter/OldIndexMarks.h"

#include "converter/ConverterFile.h"
#include "converter/ConverterLimits.h"
#include "converter/MailboxIndexLayout.h"

#include <algorithm>
#include <vector>

namespace {
std::int32_t Int32At(const char* record, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(record + at);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
                                     | std::uint32_t(b[3]) << 24);
}
} // namespace

void OldIndexMarks::Load(const std::string& path)
{
    namespace L = MailboxIndexLayout;
    marks_.clear();
    if (!ConverterFile::Exists(path))
        return;
    ConverterFile file = ConverterFile::OpenForReading(path);
    // Every full record after the header counts: the header's Count may be the
    // damaged part. No index holds more records than its 16-bit count allows.
    const std::int64_t records = std::min<std::int64_t>(file.Size() / std::int64_t(L::RecordSize) - 1,
                                                         ConverterLimits::MaxMessages);
    if (records <= 0)
        return;
    std::vector<char> bytes(256 * L::RecordSize);
    std::int64_t position = L::RecordSize;
    for (std::int64_t left = records; left > 0;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, 256)) * L::RecordSize;
        const std::size_t got = file.ReadAt(bytes.data(), want, position);
        for (std::size_t at = 0; at + L::RecordSize <= got; at += L::RecordSize) {
            const char* record = bytes.data() + at;
            const std::int64_t offset = Int32At(record, L::Offset);
            const std::int64_t size = Int32At(record, L::Size);
            if (offset < 0 || size <= 0)
                continue;
            Entry entry { size, { record[L::Flag], Int32At(record, L::AttachStart), Int32At(record, L::AttachEnd) } };
            marks_.emplace(offset, entry); // the first record of an offset wins
        }
        if (got < want)
            break;
        left -= static_cast<std::int64_t>(got / L::RecordSize);
        position += static_cast<std::int64_t>(got);
    }
}

const IndexMarks* OldIndexMarks::Find(std::int64_t offset, std::int64_t size) const
{
    const auto it = marks_.find(offset);
    if (it == marks_.end() || it->second.Size != size)
        return nullptr;
    return &it->second.Marks;
}
