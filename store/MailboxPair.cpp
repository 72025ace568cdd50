/*
 * Reads and writes one mailbox's two files: an index whose record 0 is the header, followed by one
 * record per message, and a message file holding the texts. Every operation starts with Open. Open
 * checks the header against both file lengths, cuts back what is provably one interrupted append,
 * and finishes an interrupted compaction before anything is read or written. Appends go through
 * Append, which writes records, then texts, then the header. Removals work out the new trash with
 * TrashAfterRemoval and land the whole index through ReplaceThroughScratch. The only state kept
 * between calls is folder_ and stem_, except in a Reader, which holds one Opened for many reads.
 */
#include "store/MailboxPair.h"

#include "platform/AppError.h"
#include "store/EMailboxDamaged.h"
#include "platform/FileDescriptor.h"
#include "store/StoreLimits.h"
#include "store/TextCopier.h"
#include "store/records/RecordBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Every record, the header included, is this long, so record n starts at byte n * kRecord.
constexpr std::int64_t kRecord = TMailboxIndexRecord::kSize;

std::string_view View(const TMailboxIndexRecord::Bytes& b)
{
    // Lets a record's bytes be written or appended as a string without copying them first.
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

bool PathExists(const std::string& path)
{
    // lstat, so a link whose target is missing still counts as present.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Length of a file, -1 when it does not exist.
std::int64_t FileLength(const std::string& path)
{
    // stat follows links. Any failure other than a missing file is raised, not taken for absence.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return st.st_size;
    if (errno == ENOENT)
        return -1;
    throw EInOutError(errno, path);
}

std::string HeaderProblem(const TMailboxIndexHeader& h)
{
    // An empty result means the header is consistent. Requiring NextOffset to equal MailboxSize
    // means an append always starts right after the last counted text.
    if (h.Count < 0)
        return "its header gives a negative message count";
    if (h.MailboxSize < 0 || h.TrashSize < 0 || h.TrashSize > h.MailboxSize)
        return "its header gives sizes out of range";
    if (h.NextOffset != h.MailboxSize)
        return "its header gives a next offset other than its size";
    return {};
}

using Span = std::pair<std::int64_t, std::int64_t>; // [first byte, end)

// Sorts the spans and joins those that overlap or touch. For example, [10,20), [0,5), [15,30),
// [30,31) become [0,5), [10,31).
std::vector<Span> Merged(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end());
    std::vector<Span> out;
    for (const Span& s : spans) {
        if (!out.empty() && s.first <= out.back().second)
            out.back().second = std::max(out.back().second, s.second);
        else
            out.push_back(s);
    }
    return out;
}

// TrashSize once the records marked in dropped leave the index bytes (header
// h). Records may share a text (an index rebuilt or edited elsewhere): its
// bytes become trash once, and only when no kept record points at them, so
// the header never claims more trash than the message file holds.
std::int32_t TrashAfterRemoval(const std::string& bytes, const TMailboxIndexHeader& h, const std::vector<bool>& dropped)
{
    // Usually the texts follow one another in the order of the records: then
    // none is shared and each dropped one is freed whole.
    std::int64_t end = 0, freedInOrder = 0;
    // Fast pass: it stops at the first text that starts before the previous one ends. Records with
    // no text are skipped. For example, texts at 0 (10 bytes) and 10 (20 bytes) with record 2
    // dropped free 20 bytes.
    bool inOrder = true;
    for (std::int32_t n = 1; n <= h.Count && inOrder; ++n) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + std::size_t(n) * std::size_t(kRecord);
        const std::int64_t size = GetInt32LE(b + TMailboxIndexRecord::kSizeAt),
                           offset = GetInt32LE(b + TMailboxIndexRecord::kOffsetAt);
        if (size <= 0)
            continue;
        inOrder = offset >= end;
        end = offset + size;
        freedInOrder += dropped[std::size_t(n)] ? size : 0;
    }
    // The result is capped at MailboxSize so the header never gives more trash than the message
    // file holds.
    if (inOrder)
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(h.TrashSize) + freedInOrder, h.MailboxSize));
    // Slow pass, for texts out of order or shared: each dropped text's bytes count once, minus any
    // part a kept text still covers.
    std::vector<Span> gone, kept;
    for (std::int32_t n = 1; n <= h.Count; ++n) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + std::size_t(n) * std::size_t(kRecord);
        const std::int64_t size = GetInt32LE(b + TMailboxIndexRecord::kSizeAt),
                           offset = GetInt32LE(b + TMailboxIndexRecord::kOffsetAt);
        if (size > 0)
            (dropped[std::size_t(n)] ? gone : kept).push_back({offset, offset + size});
    }
    gone = Merged(std::move(gone));
    kept = Merged(std::move(kept));
    std::int64_t freed = 0;
    std::size_t k = 0;
    // For example, gone [0,30) with kept [10,20) frees 30 - 10 = 20 bytes.
    for (const auto& [first, end] : gone) {
        freed += end - first;
        // Gone spans are sorted and disjoint, so a kept span ending at or before this one's start
        // can never overlap a later one, and k never has to move back.
        while (k < kept.size() && kept[k].second <= first)
            ++k;
        // A kept span may reach into several gone spans. It is not skipped past here, so each
        // overlap is subtracted from the gone span it lies in.
        for (std::size_t j = k; j < kept.size() && kept[j].first < end; ++j)
            freed -= std::min(end, kept[j].second) - std::max(first, kept[j].first);
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(h.TrashSize) + freed, h.MailboxSize));
}
} // namespace

// The raw header bytes are kept beside the decoded header so that a failed append can write them
// back exactly, and AppendTexts can reuse them.
struct MailboxPair::Opened {
    FileDescriptor idx;
    TMailboxIndexRecord::Bytes headerBytes{};
    TMailboxIndexHeader header;
};

MailboxPair::MailboxPair(std::string folder, std::string stem) : folder_(std::move(folder)), stem_(std::move(stem)) {}

MailboxPair::Opened MailboxPair::Open(bool forWriting)
{
    // Runs at most twice. A second pass happens only after FinishInterruptedCompaction has renamed
    // a scratch index into place, and the check of attempt keeps that from repeating.
    for (int attempt = 0;; ++attempt) {
        Opened o{FileDescriptor(IndexPath(), forWriting ? O_RDWR : O_RDONLY), {}, {}};
        const std::int64_t idxSize = o.idx.Size();
        // An index without even a whole header record is damaged, not empty.
        if (o.idx.ReadAt(o.headerBytes.data(), kRecord, 0) < std::size_t(kRecord))
            throw EMailboxDamaged(IndexPath(), "it is shorter than its header record");
        o.header = TMailboxIndexHeader::Decode(o.headerBytes.data());
        if (const std::string problem = HeaderProblem(o.header); !problem.empty())
            throw EMailboxDamaged(IndexPath(), problem);
        // The header record plus Count records: the length a consistent index has.
        const std::int64_t want = (std::int64_t(o.header.Count) + 1) * kRecord;
        if (idxSize < want)
            throw EMailboxDamaged(IndexPath(), "it is shorter than its header claims (" + std::to_string(idxSize) +
                                                   " bytes for " + std::to_string(o.header.Count) + " messages)");
        // A missing message file is accepted only when the header counts no text bytes. It is then
        // treated as empty.
        std::int64_t mbxLength = FileLength(MessagePath());
        if (mbxLength < 0) {
            if (o.header.MailboxSize != 0)
                throw EInOutError(ENOENT, MessagePath());
            mbxLength = 0;
        }
        // Bytes past what the header counts, in either file, are cut only when they are one append
        // of ours. Otherwise the pair is reported damaged and left as it is.
        if (idxSize > want || mbxLength > o.header.MailboxSize) {
            // Only what one interrupted append of ours left is ever cut: the
            // bytes beyond are what Fenlow rebuilds an index from.
            if (!IsInterruptedAppend(o, idxSize, mbxLength))
                throw EMailboxDamaged(MessagePath(), "its files are longer than its index claims (" +
                                                         std::to_string(idxSize) + " index bytes for " +
                                                         std::to_string(o.header.Count) + " messages, " +
                                                         std::to_string(mbxLength) + " message bytes where it claims " +
                                                         std::to_string(o.header.MailboxSize) + ")");
            // Best effort: readers never look past the header's sizes anyway.
            (void)::truncate(IndexPath().c_str(), want);
            if (mbxLength > o.header.MailboxSize)
                (void)::truncate(MessagePath().c_str(), o.header.MailboxSize);
            // After the cut, the message file is taken to be exactly as long as the header says,
            // whether or not truncate succeeded.
            mbxLength = o.header.MailboxSize;
        }
        // A message file shorter than claimed may be the new file of a compaction whose index was
        // not renamed yet. Only the first pass tries that.
        if (mbxLength < o.header.MailboxSize) {
            if (attempt == 0 && FinishInterruptedCompaction(o.header, mbxLength))
                continue;
            throw EMailboxDamaged(MessagePath(), "it holds " + std::to_string(mbxLength) +
                                                     " bytes where its index claims " +
                                                     std::to_string(o.header.MailboxSize));
        }
        // The index stays open in the returned Opened. The caller's reads and writes go through
        // it.
        return o;
    }
}

bool MailboxPair::IsInterruptedAppend(const Opened& o, std::int64_t idxSize, std::int64_t mbxLength) const
{
    // An append writes its records past Count first, flushes them, then
    // writes their texts from NextOffset on, then the header: records that
    // each start where the one before ends, the first at NextOffset, and a
    // message file no longer than their texts, are one append cut short.
    // Before any text is written its records may be cut (a kill inside the
    // write) or not all on disk (a crash before the flush); the rollback
    // then takes no text.
    const std::int64_t want = (std::int64_t(o.header.Count) + 1) * kRecord;
    // The extra bytes must be positive, fit within the records the limit still allows, and come
    // with a message file no shorter than the header claims.
    const std::int64_t extra = idxSize - want;
    if (extra <= 0 || extra > std::int64_t(kMaxMailboxMessages - o.header.Count) * kRecord ||
        mbxLength < o.header.MailboxSize)
        return false;
    std::string tail(std::size_t(extra), '\0');
    if (o.idx.ReadAt(tail.data(), tail.size(), want) < tail.size())
        return false;
    std::int64_t end = o.header.NextOffset;
    std::size_t at = 0;
    // Walks whole records while each one chains. For example, NextOffset 1000 with records (1000,
    // 50) and (1050, 20) ends at 1070, so a message file of up to 1070 bytes is one cut append.
    for (; at + std::size_t(kRecord) <= tail.size(); at += std::size_t(kRecord)) {
        const TMailboxIndexRecord r = TMailboxIndexRecord::Decode(
            reinterpret_cast<const unsigned char*>(tail.data()) + at);
        if (r.Offset != end || r.Size < 1)
            break;
        end += r.Size;
    }
    // Every extra byte is a chained record: the texts may be partly written, but not beyond their
    // records.
    if (at == tail.size())
        return mbxLength <= end;
    // Past the whole records, with no text on disk yet: one record cut
    // short (its offset chained, or not yet written), then only zeros.
    if (mbxLength != o.header.MailboxSize)
        return false;
    // substr takes at most one record. The zero padding lets a record cut short be decoded as a
    // whole one.
    std::string cut = tail.substr(at, std::size_t(kRecord));
    cut.resize(std::size_t(kRecord), '\0');
    const TMailboxIndexRecord r = TMailboxIndexRecord::Decode(reinterpret_cast<const unsigned char*>(cut.data()));
    // The record past the chain counts as cut when it chains on, or when all its bytes from its
    // offset field on are zero (not written yet). Everything after it must be zero too.
    const bool cutRecord = (r.Offset == end && r.Size >= 1) ||
                           cut.find_first_not_of('\0', TMailboxIndexRecord::kOffsetAt) == std::string::npos;
    const std::size_t after = at + std::size_t(kRecord);
    return cutRecord && (after >= tail.size() || tail.find_first_not_of('\0', after) == std::string::npos);
}

bool MailboxPair::FinishInterruptedCompaction(const TMailboxIndexHeader& header, std::int64_t mbxLength)
{
    // A compaction renames its message file into place first, then its
    // index. A lone scratch index that fits this pair's new message file is
    // the second half of such a compaction.
    const std::string scratchIdx = folder_ + kCompactionStem + ".idx";
    // The scratch message file being gone shows it was already renamed over this pair's. The
    // scratch index must still be waiting.
    if (PathExists(folder_ + kCompactionStem + ".mbx") || !PathExists(scratchIdx))
        return false;
    TMailboxIndexRecord::Bytes b{};
    std::int64_t size = 0;
    try {
        FileDescriptor s(scratchIdx, O_RDONLY);
        size = s.Size();
        if (s.ReadAt(b.data(), kRecord, 0) < std::size_t(kRecord))
            return false;
    } catch (const EInOutError&) {
        return false;
    }
    const TMailboxIndexHeader h = TMailboxIndexHeader::Decode(b.data());
    // The scratch header must describe exactly the current message file: the same count, no trash,
    // the file's length, and exactly Count records.
    if (h.Count != header.Count || h.TrashSize != 0 || h.MailboxSize != mbxLength || h.NextOffset != h.MailboxSize ||
        size != (std::int64_t(h.Count) + 1) * kRecord)
        return false;
    if (::rename(scratchIdx.c_str(), IndexPath().c_str()) != 0)
        throw EInOutError(errno, IndexPath());
    // SyncFolder follows the rename, so the finished compaction survives a crash before Open goes
    // on.
    SyncFolder(folder_);
    return true;
}

void MailboxPair::WriteEmpty()
{
    // The index is replaced first, through the scratch index, and only then is the message file
    // cut to nothing.
    ReplaceThroughScratch(folder_ + kScratchIndexName, std::string(kRecord, '\0'), IndexPath());
    FileDescriptor mbx(MessagePath(), O_WRONLY | O_CREAT | O_TRUNC);
    mbx.Sync();
    mbx.Close();
    SyncFolder(folder_);
}

namespace {
MailboxPair::Stamp::File StampOf(const std::string& path)
{
    MailboxPair::Stamp::File f;
    struct stat st {};
    // A file that cannot be stat'ed keeps the defaults (Size -1), so its stamp differs from that
    // of an empty file.
    if (::stat(path.c_str(), &st) != 0)
        return f;
    f.Device = st.st_dev;
    f.Inode = st.st_ino;
    f.Size = st.st_size;
    // Seconds and nanoseconds are joined into one count, so stamps compare by plain equality.
    f.ModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.ChangedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return f;
}
} // namespace

MailboxPair::Stamp MailboxPair::TakeStamp() const { return {StampOf(IndexPath()), StampOf(MessagePath())}; }

TMailboxIndexHeader MailboxPair::ReadHeader() { return Open(false).header; }

MailboxIndexImage MailboxPair::ReadIndex()
{
    Opened o = Open(false);
    // Open has already checked the index length, so a short read here means the file shrank since
    // it was opened.
    std::string bytes(std::size_t(o.header.Count + 1) * kRecord, '\0');
    if (o.idx.ReadAt(bytes.data(), bytes.size(), 0) < bytes.size())
        throw EMailboxDamaged(IndexPath(), "it is shorter than its header claims");
    return MailboxIndexImage(IndexPath(), std::move(bytes));
}

TMailboxIndexRecord MailboxPair::RecordIn(const Opened& o, std::int32_t n) const
{
    // Numbers start at 1, since record 0 is the header.
    if (n < 1 || n > o.header.Count)
        throw ERangeError("The mailbox '" + stem_ + "' has no message " + std::to_string(n));
    TMailboxIndexRecord::Bytes b{};
    if (o.idx.ReadAt(b.data(), kRecord, n * kRecord) < std::size_t(kRecord))
        throw EMailboxDamaged(IndexPath(), "it is shorter than its header claims");
    // CheckedRecord checks the record against the header's MailboxSize before anyone uses its
    // offset.
    return MailboxIndexImage::CheckedRecord(b.data(), n, o.header.MailboxSize, IndexPath());
}

std::string_view MailboxPair::TextIn(const FileDescriptor& mbx, const TMailboxIndexRecord& record,
                                     std::string& buffer) const
{
    // The buffer takes the whole stored text, NUL included. The returned view points into buffer
    // and holds only until buffer changes.
    buffer.resize(std::size_t(record.Size));
    if (mbx.ReadAt(buffer.data(), buffer.size(), record.Offset) < buffer.size())
        throw EMailboxDamaged(MessagePath(), "a message text ends early");
    const std::string_view text(buffer);
    // Without a NUL, the whole stored text is returned.
    return text.substr(0, text.find('\0'));
}

TMailboxIndexRecord MailboxPair::ReadRecord(std::int32_t n) { return RecordIn(Open(false), n); }

std::string MailboxPair::ReadText(const TMailboxIndexRecord& record)
{
    std::string text;
    // TextIn fills text, and resizing it to the view's length keeps just the bytes before the NUL.
    text.resize(TextIn(FileDescriptor(MessagePath(), O_RDONLY), record, text).size());
    return text;
}

struct MailboxPair::Reader::Files {
    MailboxPair pair;
    Opened index;
    // Opened at the first text: a pair of no messages may have no message file.
    mutable FileDescriptor messages;
};

// The pair is opened and checked once here. Later reads use this header and descriptor, so writes
// by others are not seen.
MailboxPair::Reader::Reader(MailboxPair pair) : files_(std::make_unique<Files>(Files{pair, pair.Open(false), {}})) {}

MailboxPair::Reader::~Reader() = default;
MailboxPair::Reader::Reader(Reader&&) noexcept = default;
MailboxPair::Reader& MailboxPair::Reader::operator=(Reader&&) noexcept = default;

std::int32_t MailboxPair::Reader::Count() const { return files_->index.header.Count; }

TMailboxIndexRecord MailboxPair::Reader::Record(std::int32_t n) const
{
    return files_->pair.RecordIn(files_->index, n);
}

std::string_view MailboxPair::Reader::Text(const TMailboxIndexRecord& record, std::string& buffer) const
{
    const Files& f = *files_;
    // Opened on the first text, so a Reader of an empty pair with no message file still works. The
    // member is mutable, so a const Text can open it.
    if (f.messages.Fd() < 0)
        f.messages = FileDescriptor(f.pair.MessagePath(), O_RDONLY);
    return f.pair.TextIn(f.messages, record, buffer);
}

MailboxPair::AppendedMany MailboxPair::AppendTexts(const std::vector<NewText>& texts)
{
    std::vector<Piece> pieces;
    pieces.reserve(texts.size());
    for (const NewText& t : texts)
        pieces.push_back({t.values, std::int64_t(t.text.size()),
                          [&t](FileDescriptor& mbx, std::int64_t at) { mbx.WriteAt(t.text, at); }});
    return Append(pieces, true);
}

void MailboxPair::CheckRoom(std::int32_t added, std::int64_t addedSize, std::int64_t size)
{
    // Reads the header again, so this sees appends made since any earlier read.
    CheckRoom(ReadHeader(), added, addedSize, size);
}

void MailboxPair::CheckRoom(const TMailboxIndexHeader& header, std::int32_t added, std::int64_t addedSize,
                            std::int64_t size) const
{
    if (const std::string problem = LimitProblem(header, added, addedSize, size); !problem.empty())
        throw ERangeError(problem);
}

MailboxPair::AppendedMany MailboxPair::AppendCopies(const std::vector<TMailboxIndexRecord>& records,
                                                    MailboxPair& source)
{
    // Opened before Append, so the source's message file is open before any record of the copy is
    // written.
    FileDescriptor from(source.MessagePath(), O_RDONLY);
    // Made at the first text, on the message file the append opens.
    std::optional<TextCopier> copier;
    std::vector<Piece> pieces;
    pieces.reserve(records.size());
    for (const TMailboxIndexRecord& record : records)
        pieces.push_back({record, record.Size, [&, record](FileDescriptor& mbx, std::int64_t at) {
                              // The copier needs the destination's descriptor and start, which
                              // exist only once Append runs the first writer.
                              if (!copier)
                                  copier.emplace(from, mbx, at);
                              copier->Add(record.Offset, record.Size);
                          }});
    // The copier is flushed before Append cuts and syncs the message file, so the copied bytes are
    // in it by then.
    return Append(pieces, false, [&copier] {
        if (copier)
            copier->Flush();
    });
}

std::string MailboxPair::LimitProblem(const TMailboxIndexHeader& h, std::int32_t added, std::int64_t addedSize,
                                      std::int64_t size) const
{
    // One more message fits while Count plus those already taken is below the limit. For example,
    // with a limit of 100 and Count 98, two fit and the third is refused.
    if (h.Count + added >= kMaxMailboxMessages)
        return "The mailbox '" + stem_ + "' is full: it holds " + std::to_string(kMaxMailboxMessages) +
               " messages, the most a mailbox can hold";
    if (h.MailboxSize + addedSize + size > kMaxMailboxBytes)
        return "The mailbox '" + stem_ + "' cannot take a message of " + std::to_string(size) +
               " bytes: its message file would grow past " + std::to_string(kMaxMailboxBytes) + " bytes";
    return {};
}

MailboxPair::AppendedMany MailboxPair::Append(const std::vector<Piece>& pieces, bool headerTakesRecord,
                                              const std::function<void()>& afterTexts)
{
    Opened o = Open(true);
    const TMailboxIndexHeader& h = o.header;
    AppendedMany out;
    out.before = out.after = h;
    // The pieces that fit the limits, and the total size of their texts.
    std::size_t fit = 0;
    std::int64_t total = 0;
    // Stops at the first message that does not fit. Later ones are not tried, even if smaller.
    for (; fit < pieces.size(); ++fit) {
        out.refused = LimitProblem(h, std::int32_t(fit), total, pieces[fit].size);
        if (!out.refused.empty())
            break;
        total += pieces[fit].size;
    }
    // When nothing fits, after stays equal to before and neither file is written here.
    if (fit == 0)
        return out;
    // HeaderProblem has made NextOffset equal MailboxSize, so the new texts start right at the end
    // of the counted ones.
    const std::int64_t at = h.NextOffset;
    const std::int64_t recordAt = (std::int64_t(h.Count) + 1) * kRecord;
    FileDescriptor mbx(MessagePath(), O_WRONLY | O_CREAT);
    bool committed = false;
    try {
        // The records go first: a crash then leaves records that vouch for
        // the texts after the header's size, so the next open can prove the
        // rest is an append of ours and roll it back.
        std::string& records = out.records;
        TMailboxIndexRecord::Bytes record{};
        std::int64_t offset = at;
        for (std::size_t i = 0; i < fit; ++i) {
            TMailboxIndexRecord r = pieces[i].values;
            r.Offset = static_cast<std::int32_t>(offset);
            r.Size = static_cast<std::int32_t>(pieces[i].size);
            // With headerTakesRecord, each record starts as a copy of record 0, so its bytes
            // beyond the encoded fields come from the header. Otherwise they are zero.
            record = headerTakesRecord ? o.headerBytes : TMailboxIndexRecord::Bytes{};
            r.EncodeInto(record.data());
            records.append(View(record));
            offset += pieces[i].size;
        }
        o.idx.WriteAt(records, recordAt);
        // Cuts any records past the new ones, left by an earlier interrupted append.
        o.idx.Truncate(recordAt + std::int64_t(records.size()));
        o.idx.Sync();

        offset = at;
        for (std::size_t i = 0; i < fit; ++i) {
            pieces[i].writeText(mbx, offset);
            offset += pieces[i].size;
        }
        if (afterTexts)
            afterTexts();
        // Cuts whatever stale bytes lay past the new texts, so the file ends exactly where the new
        // header says.
        mbx.Truncate(at + total);
        mbx.Sync();

        // The header is the commit: until it is written the texts and the
        // records lie beyond the sizes it gives.
        out.after = {static_cast<std::int32_t>(h.MailboxSize + total), h.TrashSize,
                     static_cast<std::int32_t>(h.MailboxSize + total), h.Count + std::int32_t(fit)};
        // record still holds the last new record's bytes from the loop. With headerTakesRecord,
        // the header fields are encoded over them.
        out.header = headerTakesRecord ? record : o.headerBytes;
        out.after.EncodeInto(out.header.data());
        o.idx.WriteAt(View(out.header), 0);
        o.idx.Sync();
        committed = true;
        // committed is already set, so a failure while closing is passed on without rolling back a
        // header that has landed.
        o.idx.Close();
    } catch (...) {
        // Rollback is attempted only before the commit, and its own failures are swallowed so the
        // first error is raised. Whatever it leaves behind, the next Open can still recognise as
        // one append.
        if (!committed) {
            try {
                o.idx.WriteAt(View(o.headerBytes), 0);
                o.idx.Truncate(recordAt);
                mbx.Truncate(at);
            } catch (...) {
            }
        }
        throw;
    }
    return out;
}

void MailboxPair::CheckSameMessage(std::int32_t n, const TMailboxIndexRecord& r, std::int32_t expectOffset) const
{
    // A negative expectOffset turns the check off.
    if (expectOffset >= 0 && r.Offset != expectOffset)
        throw ERangeError(
            "Message " + std::to_string(n) + " of the mailbox '" + stem_ + "' has changed since it was selected");
}

MailboxPair::Removed MailboxPair::RemoveRecord(std::int32_t n, std::int32_t expectOffset)
{
    Removed out;
    Opened o = Open(false);
    // An empty mailbox or a number out of range gives done false rather than an error.
    if (o.header.Count == 0 || n < 1 || n > o.header.Count)
        return out;
    std::string bytes(std::size_t(o.header.Count + 1) * kRecord, '\0');
    if (o.idx.ReadAt(bytes.data(), bytes.size(), 0) < bytes.size())
        throw EMailboxDamaged(IndexPath(), "it is shorter than its header claims");
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    out.record = MailboxIndexImage::CheckedRecord(b + n * kRecord, n, o.header.MailboxSize, IndexPath());
    CheckSameMessage(n, out.record, expectOffset);
    TMailboxIndexHeader h = o.header;
    std::vector<bool> dropped(std::size_t(h.Count) + 1, false);
    dropped[std::size_t(n)] = true;
    // Trash is worked out from the bytes while record n is still in them.
    h.TrashSize = TrashAfterRemoval(bytes, h, dropped);
    h.Count -= 1;
    h.EncodeInto(b);
    // Removing the record's bytes closes the gap; the header was already encoded with the smaller
    // Count.
    bytes.erase(std::size_t(n) * kRecord, kRecord);
    ReplaceThroughScratch(folder_ + kScratchIndexName, bytes, IndexPath());
    out.done = true;
    out.index = MailboxIndexImage(IndexPath(), std::move(bytes));
    return out;
}

MailboxPair::RemovedMany MailboxPair::RemoveRecords(const std::vector<Target>& targets, MailboxIndexImage* current)
{
    RemovedMany out;
    MailboxIndexImage read;
    if (!current)
        read = ReadIndex();
    MailboxIndexImage& image = current ? *current : read;
    std::vector<bool> dropped(std::size_t(image.Count()) + 1, false);
    TMailboxIndexHeader h = image.Header();
    for (const Target& t : targets) {
        // The dropped vector also catches a number given twice. Every target is checked before any
        // bytes are taken, so on an error current is left whole and nothing is written.
        if (t.n < 1 || t.n > image.Count() || dropped[std::size_t(t.n)])
            throw ERangeError("The mailbox '" + stem_ + "' has no message " + std::to_string(t.n));
        out.records.push_back(image.Record(t.n));
        CheckSameMessage(t.n, out.records.back(), t.expectOffset);
        dropped[std::size_t(t.n)] = true;
        h.Count -= 1;
    }
    // The original header is passed, since TrashAfterRemoval walks all image.Count() records, the
    // dropped ones included.
    h.TrashSize = TrashAfterRemoval(image.Bytes(), image.Header(), dropped);
    // The kept records close up in the image's own bytes, run by run: no
    // second copy of a large index is made.
    const std::int32_t count = image.Count();
    std::string bytes = image.TakeBytes();
    std::size_t to = 0, run = 0;
    // Each dropped record ends a run of kept bytes, starting with the header, that moves down to
    // `to`. For example, with Count 3 and record 2 dropped, bytes [0, 2k) stay, [3k, 4k) move to
    // 2k, and the result is 3k bytes long.
    for (std::int32_t n = 1; n <= count; ++n) {
        if (dropped[std::size_t(n)]) {
            const std::size_t end = std::size_t(n) * kRecord;
            std::memmove(bytes.data() + to, bytes.data() + run, end - run);
            to += end - run;
            run = end + kRecord;
        }
    }
    std::memmove(bytes.data() + to, bytes.data() + run, bytes.size() - run);
    bytes.resize(to + bytes.size() - run);
    // The header is encoded only after the close-up, at byte 0, where the first run left it.
    h.EncodeInto(reinterpret_cast<unsigned char*>(bytes.data()));
    ReplaceThroughScratch(folder_ + kScratchIndexName, bytes, IndexPath());
    out.index = MailboxIndexImage(IndexPath(), std::move(bytes));
    return out;
}

void MailboxPair::WriteFlag(std::int32_t n, char flag, std::int32_t expectOffset)
{
    Opened o = Open(true);
    if (n < 1 || n > o.header.Count)
        throw ERangeError("The mailbox '" + stem_ + "' has no message " + std::to_string(n));
    // With expectOffset, record n is re-read and checked before its flag byte is overwritten.
    if (expectOffset >= 0) {
        TMailboxIndexRecord::Bytes b{};
        o.idx.ReadAt(b.data(), kRecord, n * kRecord);
        CheckSameMessage(n, MailboxIndexImage::CheckedRecord(b.data(), n, o.header.MailboxSize, IndexPath()),
                         expectOffset);
    }
    // Writes one byte in place, with no rename: the flag of record n.
    o.idx.WriteAt(std::string_view(&flag, 1), n * kRecord + std::int64_t(TMailboxIndexRecord::kFlagAt));
    o.idx.Sync();
    o.idx.Close();
}

void MailboxPair::Sync()
{
    // Each file is opened, flushed and closed on its own. No descriptor from an earlier call is
    // used.
    FileDescriptor(MessagePath(), O_RDONLY).Sync();
    FileDescriptor(IndexPath(), O_RDONLY).Sync();
}
