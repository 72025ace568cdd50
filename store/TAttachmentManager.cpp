/*
 * Keeps the numbered attachment index and the folder of stored attachment files. Slot 0 of the
 * index is a header holding the last counted number, and record n lives in slot n. A stored part's
 * file is "a" + n in the folder. Loaded must run first: it creates or reads the header, checks the
 * index and removes files past the count. A failed check is kept in damage_, and CheckWritable
 * then stops every writer. AddAttachment syncs its record and then the header. AddReceived only
 * writes the record and moves LastNumber ahead, leaving CommitReceived to sync the files, the
 * folder, the records and the header, and to drop the parts it does not take.
 */
#include "store/TAttachmentManager.h"

#include "platform/AppError.h"
#include "platform/PosixFile.h"
#include "platform/ProgramFolder.h"
#include "platform/FileDescriptor.h"
#include "store/records/RecordBytes.h"
#include "store/StoreLimits.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Record n starts at byte n * kRecord, since slot 0 is the header: record 3 starts at 3 * kRecord.
constexpr std::int64_t kRecord = TMIMEAttachment::kSize;
// Byte offset in the header slot of the last number, a 32-bit little-endian integer.
constexpr std::size_t kLastNumberAt = 624;
// Byte offset in a record of its StoredCopy flag, which ClearStoredFiles edits in the raw bytes of
// the index.
constexpr std::size_t kStoredCopyAt = 925;
constexpr std::size_t kCopyBlock = 2048;

std::string_view View(const TMIMEAttachment::Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// A header slot that is all zero except for the last number; Header(0) is the header of a fresh
// index.
TMIMEAttachment::Bytes Header(std::int32_t lastNumber)
{
    TMIMEAttachment::Bytes b{};
    PutInt32LE(&b[kLastNumberAt], lastNumber);
    return b;
}

// Copies all of from into to in blocks; a short write is an error.
void CopyAll(FileDescriptor& from, FileDescriptor& to)
{
    char buf[kCopyBlock];
    // Reads by explicit offset from 0, so the source's file position does not matter; the first
    // read that returns nothing ends the copy.
    for (std::int64_t at = 0;;) {
        const std::size_t got = from.ReadAt(buf, sizeof buf, at);
        if (got == 0)
            return;
        to.Append(std::string_view(buf, got));
        at += std::int64_t(got);
    }
}

// Files a person saves get the usual permissions, never execute bits.
mode_t SavedFileMode()
{
    // The umask can only be read by setting it, so it is set to 0 and restored at once; with mask
    // 022 this gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string BaseName(const std::string& path)
{
    // "/x/a12" gives "a12"; a path without a slash is returned whole.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Letters and digits only: the extension comes from the type table and ends
// up in a file name.
std::string PlainExtension(const std::string& ext)
{
    // "tar.gz" becomes "targz"; an extension of punctuation alone becomes empty, and the copy then
    // gets no extension.
    std::string out;
    for (const char c : ext)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
    return out;
}
} // namespace

TAttachmentManager::TAttachmentManager(QObject* parent) : QObject(parent) {}

const std::string& TAttachmentManager::AttachmentDirectory()
{
    // The default folder is created on first use through SetAttachmentDirectory.
    if (directory_.empty())
        SetAttachmentDirectory(ProgramFolder() + "attach/");
    return directory_;
}

void TAttachmentManager::SetAttachmentDirectory(const std::string& folder)
{
    // Adds the trailing slash. An empty folder stays empty and nothing is created, so the next
    // AttachmentDirectory call falls back to the default.
    directory_ = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (directory_.empty())
        return;
    try {
        // The folder is created without its trailing slash.
        MakePrivateFolders(directory_.substr(0, directory_.size() - 1));
    } catch (const EAppError&) {
        // The next file operation reports it.
    }
}

std::string TAttachmentManager::IndexPath() { return AttachmentDirectory() + "attach.idx"; }

std::string TAttachmentManager::StoredPath(std::int32_t n) { return AttachmentDirectory() + "a" + std::to_string(n); }

void TAttachmentManager::CheckPath(const std::string& path) const
{
    // A path cut to its field would name another file.
    if (path.size() > kMaxAttachmentPathBytes)
        throw ERangeError(
            "The attachment path " + path + " is longer than " + std::to_string(kMaxAttachmentPathBytes) + " bytes");
}

void TAttachmentManager::Loaded()
{
    const std::string path = IndexPath();
    TMIMEAttachment::Bytes header{};
    std::size_t got = 0;
    try {
        FileDescriptor f(path, O_RDONLY);
        got = f.ReadAt(header.data(), header.size(), 0);
    } catch (const EInOutError& e) {
        if (e.ErrorCode != ENOENT)
            throw;
    }
    // A read shorter than one slot means a missing, empty or cut index; the whole file is
    // replaced, so any bytes it held are dropped.
    if (got < header.size()) {
        // Missing, empty or short: a fresh header, written whole.
        ReplaceFileAtomically(path, View(Header(0)), 0600);
        header = Header(0);
    }
    LastNumber = GetInt32LE(&header[kLastNumberAt]);
    // Whatever the header counts is taken as durable, so counted_ and synced_ start at the same
    // number.
    counted_ = LastNumber;
    synced_ = LastNumber;
    // Kept before raising, so writers keep refusing through CheckWritable even when the caller
    // catches this error.
    damage_ = Problem(path, LastNumber);
    if (!damage_.empty())
        throw EInOutError(EIO, path, damage_);
    // Reached only with a sound index, so only files past a trusted count are removed.
    RemoveUncounted();
}

void TAttachmentManager::RemoveUncounted()
{
    DIR* dir = ::opendir(AttachmentDirectory().c_str());
    // A folder that cannot be opened is left alone without an error.
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        // Only names of "a" followed by 1 to 10 digits are taken; ten digits still fit stoll, and
        // numbers past the int32 range compare greater than LastNumber.
        if (name.size() < 2 || name.size() > 11 || name[0] != 'a' ||
            !std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (std::stoll(std::string(name.substr(1))) > LastNumber)
            stale.emplace_back(name);
    }
    ::closedir(dir);
    // Names are collected first and unlinked after closedir, so the folder is not changed while it
    // is being read.
    for (const std::string& name : stale)
        ::unlink((AttachmentDirectory() + name).c_str());
}

std::int32_t TAttachmentManager::AddReceived(TMIMEAttachment& Rec)
{
    CheckWritable();
    // LastNumber moves past counted_ with no header write; the gap marks uncommitted parts for
    // CommitReceived and RemoveUncounted.
    const std::int32_t n = LastNumber + 1;
    const std::string path = StoredPath(n);
    CheckPath(path);
    Rec.StoragePath = path;
    Rec.StoredCopy = 1;
    // Opened without O_CREAT, so this fails unless Loaded has made the index.
    FileDescriptor f(IndexPath(), O_RDWR);
    f.WriteAt(View(Rec.Encode()), n * kRecord);
    f.Close();
    LastNumber = n;
    return n;
}

void TAttachmentManager::UpdateReceived(std::int32_t N, const TMIMEAttachment& Rec) { RewriteRecord(N, Rec).Close(); }

void TAttachmentManager::CommitReceived(std::int32_t upTo)
{
    // Kept between the lower of counted_ and synced_ and LastNumber. With counted_ 10, synced_ 8
    // and LastNumber 15, an upTo of 20 becomes 15 and an upTo of 3 becomes 8.
    upTo = std::clamp(upTo, std::min(counted_, synced_), LastNumber);
    if (upTo > synced_) {
        CheckWritable();
        // Writeback of every file is started first, so the syncs after it
        // mostly find their data on the way: a group of many small parts
        // costs little more than one sync.
        constexpr std::int32_t kBatch = 256;
        // Batches of 256 bound the number of open descriptors: parts 9 to 600 go as 9–264, 265–520
        // and 521–600.
        for (std::int32_t first = synced_ + 1; first <= upTo; first += kBatch) {
            std::vector<FileDescriptor> files;
            const std::int32_t last = std::min(upTo, first + kBatch - 1);
            for (std::int32_t n = first; n <= last; ++n) {
                try {
                    // O_NOFOLLOW makes a link in a part's place fail with an error other than
                    // ENOENT, which is raised instead of syncing what the link points at.
                    files.emplace_back(StoredPath(n), O_RDONLY | O_NOFOLLOW);
                } catch (const EInOutError& e) {
                    // A part whose file was never made (it failed, and its message with it).
                    if (e.ErrorCode != ENOENT)
                        throw;
                    continue;
                }
                ::sync_file_range(files.back().Fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
            }
            for (FileDescriptor& f : files)
                if (::fdatasync(f.Fd()) != 0)
                    throw EInOutError(errno, AttachmentDirectory());
        }
        // Syncing the folder makes the new file names durable as well as their data.
        SyncFolder(AttachmentDirectory());
        FileDescriptor f(IndexPath(), O_RDWR);
        // The records first, then the header that counts them.
        f.Sync();
        // The header only moves forward; AddAttachment may already have counted past upTo.
        if (upTo > counted_) {
            f.WriteAt(View(Header(upTo)), 0);
            f.Sync();
            counted_ = upTo;
        }
        f.Close();
        synced_ = upTo;
    }
    // Parts the header still does not count are dropped. With counted_ 15 and LastNumber 18,
    // LastNumber becomes 15, files a16 to a18 are removed, and those numbers are given out again.
    if (LastNumber > counted_) {
        LastNumber = counted_;
        synced_ = std::min(synced_, counted_);
        RemoveUncounted();
    }
}

std::string TAttachmentManager::Problem(const std::string& path, std::int32_t last)
{
    const auto damaged = [&](const std::string& why) {
        return "The attachment index " + path + " is damaged: " + why +
               ". No attachment can be registered until it is mended; it is left as it is.";
    };
    if (last < 0)
        return damaged("its last number is " + std::to_string(last));
    const std::string bytes = ReadWholeFile(path);
    // Every record is written before the header that counts it.
    if (std::int64_t(bytes.size()) < (std::int64_t(last) + 1) * kRecord) {
        // The first slot is the header, not a record.
        const std::int64_t records = std::int64_t(bytes.size()) / kRecord - 1;
        return damaged("its last number is " + std::to_string(last) + " but it holds " + std::to_string(records) +
                       (records == 1 ? " record" : " records"));
    }
    // Each counted record is checked for field lengths, and the first one that fails is reported.
    for (std::int32_t n = 1; n <= last; ++n) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + std::size_t(n) * kRecord;
        if (const std::string p = TMIMEAttachment::LengthProblem(b); !p.empty())
            return damaged("record " + std::to_string(n) + ": " + p);
    }
    return {};
}

void TAttachmentManager::CheckWritable()
{
    if (!damage_.empty())
        throw EInOutError(EIO, IndexPath(), damage_);
}

std::int32_t TAttachmentManager::AddAttachment(TMIMEAttachment& Rec)
{
    CheckWritable();
    const std::int32_t n = ++LastNumber;
    // An empty StoragePath means the data is kept in this folder as "a" + n; otherwise the record
    // only points at that file, with StoredCopy 0.
    const bool stored = Rec.StoragePath.empty();
    const std::string path = stored ? StoredPath(n) : Rec.StoragePath;
    CheckPath(path);
    Rec.StoragePath = path;
    Rec.StoredCopy = stored ? 1 : 0;
    FileDescriptor f(IndexPath(), O_RDWR);
    // The record first, then the header that counts it.
    f.WriteAt(View(Rec.Encode()), n * kRecord);
    // The sync between the two writes keeps a header on disk from counting a record that is not
    // there yet.
    f.Sync();
    f.WriteAt(View(Header(n)), 0);
    f.Sync();
    f.Close();
    // Only counted_ moves, so received parts below n may be counted before their files are synced.
    counted_ = n;
    return n;
}

FileDescriptor TAttachmentManager::RewriteRecord(std::int32_t N, const TMIMEAttachment& Rec)
{
    // Only numbers already given out can be rewritten, so a record never lands in a slot the
    // header will not reach.
    if (N < 1 || N > LastNumber)
        throw ERangeError("There is no attachment number " + std::to_string(N));
    CheckWritable();
    CheckPath(Rec.StoragePath);
    FileDescriptor f(IndexPath(), O_RDWR);
    f.WriteAt(View(Rec.Encode()), N * kRecord);
    // The index is returned still open: UpdateAttachment syncs it, while UpdateReceived just
    // closes it and leaves the sync to CommitReceived.
    return f;
}

void TAttachmentManager::UpdateAttachment(std::int32_t N, const TMIMEAttachment& Rec)
{
    FileDescriptor f = RewriteRecord(N, Rec);
    f.Sync();
    f.Close();
}

void TAttachmentManager::GetAttachment(std::int32_t N, TMIMEAttachment& Rec)
{
    FileDescriptor f(IndexPath(), O_RDONLY);
    TMIMEAttachment::Bytes b{};
    // Bounded by the file's length, not by LastNumber. N < 1 is refused first, so the header slot
    // is never decoded as a record.
    if (N < 1 || f.ReadAt(b.data(), b.size(), N * kRecord) < b.size()) {
        Rec = TMIMEAttachment();
        Rec.StoragePath = kNotFound;
        return;
    }
    Rec = TMIMEAttachment::Decode(b.data());
    // A stored copy lies in this folder under its number, whatever the file says.
    if (Rec.StoredCopy != 0)
        Rec.StoragePath = StoredPath(N);
}

void TAttachmentManager::CheckNotCleared(std::int32_t n, const TMIMEAttachment& rec)
{
    if (rec.StoredCopy == kClearedCopy)
        throw EInOutError(
            ENOENT, rec.StoragePath,
            "The file of attachment " + std::to_string(n) + " was deleted when the attachment directory was cleared");
}

void TAttachmentManager::ClearStoredFiles()
{
    CheckWritable();
    const std::string path = IndexPath();
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const EInOutError& e) {
        if (e.ErrorCode != ENOENT)
            throw;
        // Without its index nothing tells which files are attachments.
        Loaded();
        return;
    }
    std::vector<std::int32_t> cleared;
    // Bounded both by LastNumber and by the slots the bytes really hold.
    for (std::int32_t n = 1; n <= LastNumber && std::size_t(n + 1) * kRecord <= bytes.size(); ++n) {
        char& flag = bytes[std::size_t(n) * kRecord + kStoredCopyAt];
        // Only flag 1 is changed: user files (0) and records already cleared (2) are left alone,
        // so a second run deletes nothing more.
        if (flag == 1) {
            flag = char(kClearedCopy);
            cleared.push_back(n);
        }
    }
    if (cleared.empty())
        return;
    // The marks first: a failure part-way leaves files of cleared records, never
    // records that point at no file without saying so.
    ReplaceFileAtomically(path, bytes, 0600);
    for (const std::int32_t n : cleared) {
        const std::string file = StoredPath(n);
        // A missing file is no error; a part that failed may never have had one.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            throw EInOutError(errno, file);
    }
}

void TAttachmentManager::SaveAttachmentAs(std::int32_t N, const std::string& FileName)
{
    TMIMEAttachment rec;
    GetAttachment(N, rec);
    if (rec.StoragePath == kNotFound)
        throw EInOutError(ENOENT, FileName, "Attachment " + std::to_string(N) + " is not in the attachment store");
    // Gives a clearer error than the failed open that would follow for a cleared file.
    CheckNotCleared(N, rec);
    FileDescriptor from(rec.StoragePath, O_RDONLY);
    // The copy is written through ReplaceFileAtomically, and a user's own file (StoredCopy 0) is
    // read from its stored path.
    ReplaceFileAtomically(
        FileName, [&](FileDescriptor& to) { CopyAll(from, to); }, SavedFileMode());
}

void TAttachmentManager::CopyAttachmentToTemp(std::int32_t N, const std::string& Ext, std::string& Path)
{
    TMIMEAttachment rec;
    GetAttachment(N, rec);
    if (rec.StoragePath == kNotFound)
        throw EInOutError(ENOENT, rec.StoragePath,
                          "Attachment " + std::to_string(N) + " is not in the attachment store");
    CheckNotCleared(N, rec);
    // A file kept outside the store is handed back as it is, with no copy.
    if (rec.StoredCopy == 0) {
        Path = rec.StoragePath;
        return;
    }
    FileDescriptor from(rec.StoragePath, O_RDONLY);
    const std::string folder = PrivateTempFolder();
    const std::string ext = PlainExtension(Ext);
    const std::string stem = BaseName(rec.StoragePath);
    // Created exclusively: a name already taken (an earlier copy still open
    // in a viewer, or something planted) gets a number added.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        // With stem "a12" and ext "pdf" the names tried are "a12.pdf", then "a12-2.pdf" up to
        // "a12-100.pdf"; after that EEXIST is raised.
        const std::string name = (attempt == 1 ? stem : stem + "-" + std::to_string(attempt)) +
                                 (ext.empty() ? "" : "." + ext);
        const std::string path = folder + name;
        FileDescriptor to;
        try {
            // O_EXCL refuses any existing name, a link included, so an existing file is never
            // opened for writing.
            to = FileDescriptor(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        } catch (const EInOutError& e) {
            if (e.ErrorCode == EEXIST)
                continue;
            throw;
        }
        try {
            // A failed copy removes its partial file before the error goes on.
            CopyAll(from, to);
            to.Close();
        } catch (...) {
            ::unlink(path.c_str());
            throw;
        }
        Path = path;
        return;
    }
    throw EInOutError(EEXIST, folder + stem, "No free name for a copy of attachment " + std::to_string(N));
}
