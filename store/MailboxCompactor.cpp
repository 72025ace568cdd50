/*
 * Compacts a mailbox by rewriting it without the texts of deleted messages. Compact first brings
 * the mailbox to a settled state and refuses while a move out of it is recorded. It then clears
 * any scratch pair left in the folder and has WriteCompacted copy each indexed text into a scratch
 * message file and write a matching scratch index. The scratch pair replaces the original by two
 * renames, message file first, with SyncFolder after each. Every compaction in a folder shares one
 * scratch stem, which is why ClearLeftovers must run before a new pair is written.
 */
#include "store/MailboxCompactor.h"

#include "platform/AppError.h"
#include "store/EMailboxDamaged.h"
#include "platform/FileDescriptor.h"
#include "store/MailboxIndexImage.h"
#include "store/MailboxMove.h"
#include "store/MailboxPair.h"
#include "store/MailboxStem.h"
#include "store/TextCopier.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Record 0 of an index is its header, and record n lies at n * kRecord. The reads and the final
// header write both rely on this.
constexpr std::int64_t kRecord = TMailboxIndexRecord::kSize;
// Records read and written per step: the memory used does not grow with the mailbox.
constexpr std::int32_t kRecordsPerStep = 1024;

std::string ScratchIndex(const std::string& folder) { return folder + MailboxPair::kCompactionStem + ".idx"; }

std::string ScratchMessages(const std::string& folder) { return folder + MailboxPair::kCompactionStem + ".mbx"; }

bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void RemoveScratch(const std::string& folder)
{
    ::unlink(ScratchMessages(folder).c_str());
    ::unlink(ScratchIndex(folder).c_str());
}
} // namespace

void MailboxCompactor::Compact(const std::string& folder, const std::string& stem,
                               const std::vector<std::string>& listedStems)
{
    MailboxPair(folder, stem).ReadHeader(); // finishes or rolls back what a crash left of this mailbox
    // A move recorded out of this mailbox names its texts by where they lie now.
    if (HasMoveIntent(MailboxPair(folder, stem)))
        throw EAppError(
            "A move of messages out of the mailbox '" + stem + "' is not finished, so it cannot be compacted");
    ClearLeftovers(folder, listedStems);
    WriteCompacted(folder, stem);

    MailboxPair pair(folder, stem);
    // If the message rename fails, the original pair is untouched, so the scratch pair is removed
    // before the error is raised.
    if (::rename(ScratchMessages(folder).c_str(), pair.MessagePath().c_str()) != 0) {
        const int err = errno;
        RemoveScratch(folder);
        throw EInOutError(err, pair.MessagePath());
    }
    SyncFolder(folder);
    // A failure here leaves the scratch index in place on purpose. The message file is already the
    // compacted one, and a lone scratch index is what the next opening of the mailbox takes in.
    if (::rename(ScratchIndex(folder).c_str(), pair.IndexPath().c_str()) != 0)
        throw EInOutError(errno, pair.IndexPath());
    SyncFolder(folder);
}

void MailboxCompactor::ClearLeftovers(const std::string& folder, const std::vector<std::string>& listedStems)
{
    // With its message file still there, a scratch pair was never committed.
    if (!PathExists(ScratchMessages(folder))) {
        // Only the index is left, so a compaction stopped between its renames. Opening each listed
        // mailbox lets the one it belongs to take it in. Errors from other mailboxes are ignored
        // so the search goes on, and it stops once the file is gone.
        if (!PathExists(ScratchIndex(folder)))
            return;
        // A lone scratch index: opening its mailbox takes it in.
        for (const auto& s : listedStems) {
            if (!IsValidMailboxStem(s))
                continue;
            try {
                MailboxPair(folder, s).ReadHeader();
            } catch (const EAppError&) {
            }
            if (!PathExists(ScratchIndex(folder)))
                return;
        }
    }
    // A scratch message file, or a lone index that no listed mailbox took in, is removed here.
    RemoveScratch(folder);
}

void MailboxCompactor::WriteCompacted(const std::string& folder, const std::string& stem)
{
    MailboxPair pair(folder, stem);
    try {
        const TMailboxIndexHeader h = pair.ReadHeader();
        FileDescriptor srcIdx(pair.IndexPath(), O_RDONLY);
        // O_CREAT lets a mailbox with no message file yet be read as empty. The scratch files are
        // truncated and opened with O_NOFOLLOW, so a link at the scratch name is refused rather
        // than written through.
        FileDescriptor srcMbx(pair.MessagePath(), O_RDONLY | O_CREAT);
        FileDescriptor outIdx(ScratchIndex(folder), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
        FileDescriptor outMbx(ScratchMessages(folder), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
        TextCopier copier(srcMbx, outMbx);

        // out starts with one zeroed record as a placeholder header, so the first Append puts
        // records 1 onward at their right offsets. The real header is written over the placeholder
        // at the end.
        std::string in, out(std::size_t(kRecord), '\0');
        // A Count of 2500 is read in steps of 1024, 1024 and 452 records, starting at records 1,
        // 1025 and 2049.
        for (std::int32_t first = 1; first <= h.Count; first += kRecordsPerStep) {
            const std::int32_t n = std::min(kRecordsPerStep, h.Count - first + 1);
            in.resize(std::size_t(n) * kRecord);
            // A short read means the index ends before Count records.
            if (srcIdx.ReadAt(in.data(), in.size(), first * kRecord) < in.size())
                throw EMailboxDamaged(pair.IndexPath(), "it is shorter than its header claims");
            for (std::int32_t i = 0; i < n; ++i) {
                const auto* b = reinterpret_cast<const unsigned char*>(in.data()) + i * kRecord;
                // Each record is checked against the old message file's size before its text is
                // copied. Add returns the text's offset in the new file.
                TMailboxIndexRecord r = MailboxIndexImage::CheckedRecord(b, first + i, h.MailboxSize, pair.IndexPath());
                r.Offset = static_cast<std::int32_t>(copier.Add(r.Offset, r.Size));
                r.Flag = UnreadIfBlank(r.Flag);
                const auto bytes = r.Encode();
                out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            }
            outIdx.Append(out);
            out.clear();
        }
        copier.Flush();

        TMailboxIndexRecord::Bytes header{};
        const auto size = static_cast<std::int32_t>(copier.Written());
        TMailboxIndexHeader{size, 0, size, h.Count}.EncodeInto(header.data());
        // With no records the placeholder was never written, so the header is appended to the
        // empty file. Otherwise it overwrites the placeholder at offset 0.
        if (h.Count == 0)
            outIdx.Append(std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
        else
            outIdx.WriteAt(std::string_view(reinterpret_cast<const char*>(header.data()), header.size()), 0);
        // Both files are synced before they are closed, so their contents are on disk before
        // Compact renames them.
        outMbx.Sync();
        outIdx.Sync();
        outMbx.Close();
        outIdx.Close();
    } catch (...) {
        RemoveScratch(folder);
        throw;
    }
}
