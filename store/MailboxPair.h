#pragma once
// One mailbox on disk: "<stem>.mbx" (the texts, each line + CR LF, then a
// NUL) and "<stem>.idx" (header record and one 267-byte record a message).
// Every operation opens the files, checks what it reads and closes them; a
// Reader keeps them open for many reads.
//
// Crash safety: an append writes and flushes its records, then the texts,
// and commits by rewriting the header (three flushes however many messages
// it takes); rewrites of the whole index land by a rename. Opening a pair
// rolls back what is provably one interrupted append and finishes an
// interrupted compaction; any other bytes beyond the header's sizes make
// the pair damaged, and nothing of it is cut. Since no text is written
// before the records are on disk, records cut short or never written are
// an interrupted append only while no text lies past the header's size.

#include "store/MailboxIndexImage.h"
#include "store/records/TMailboxIndexHeader.h"
#include "store/records/TMailboxIndexRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FileDescriptor;

class MailboxPair {
public:
    // Scratch index of a deletion, and the stem of a compaction's pair.
    static constexpr const char* kScratchIndexName = "temp.idx";
    static constexpr const char* kCompactionStem = "sjgafhge";

    // folder ends in "/"; stem must be a valid mailbox stem.
    MailboxPair(std::string folder, std::string stem);

    const std::string& Folder() const { return folder_; }
    const std::string& Stem() const { return stem_; }
    std::string IndexPath() const { return folder_ + stem_ + ".idx"; }
    std::string MessagePath() const { return folder_ + stem_ + ".mbx"; }

    // Writes an empty pair: an index of one zero record, an empty message file.
    void WriteEmpty();

    // What stat(2) says of both files: another process's change alters it.
    struct Stamp {
        struct File {
            std::uint64_t Device = 0, Inode = 0;
            std::int64_t Size = -1, ModifiedNs = 0, ChangedNs = 0;
            bool operator==(const File&) const = default;
        } Index, Messages;
        bool operator==(const Stamp&) const = default;
    };
    Stamp TakeStamp() const;

    TMailboxIndexHeader ReadHeader();
    MailboxIndexImage ReadIndex();
    // Record n, 1 to Count; ERangeError when the mailbox has no message n.
    TMailboxIndexRecord ReadRecord(std::int32_t n);
    // The text of a record: its bytes before the first NUL.
    std::string ReadText(const TMailboxIndexRecord& record);

    // The pair opened once, and checked as every read checks it, for many
    // reads in a row while nothing writes to it: its header stays the one
    // read at the open.
    class Reader {
    public:
        explicit Reader(MailboxPair pair);
        ~Reader();
        Reader(Reader&&) noexcept;
        Reader& operator=(Reader&&) noexcept;

        std::int32_t Count() const;
        // As ReadRecord.
        TMailboxIndexRecord Record(std::int32_t n) const;
        // As ReadText, into buffer (reused from call to call).
        std::string_view Text(const TMailboxIndexRecord& record, std::string& buffer) const;

    private:
        struct Files;
        std::unique_ptr<Files> files_;
    };

    // What an append of several messages did: the new records' bytes and
    // record 0 as written. Only as many as the limits allow are appended;
    // refused then says why the next one was not (nothing is written when
    // none fits).
    struct AppendedMany {
        TMailboxIndexHeader before, after;
        std::string records;
        TMailboxIndexRecord::Bytes header{};
        std::string refused;
    };
    // A text (lines with CR LF and the NUL) to append with its index values.
    struct NewText {
        TMailboxIndexRecord values;
        std::string text;
    };
    // Appends texts in their order as one commit (three flushes for all);
    // record 0 then takes the last new record's bytes beside its four fields.
    AppendedMany AppendTexts(const std::vector<NewText>& texts);
    // Raises what an append of a size-byte text would, after added texts of
    // addedSize bytes (ERangeError when it would not fit); reads the header.
    void CheckRoom(std::int32_t added, std::int64_t addedSize, std::int64_t size);
    // The same against a header read before.
    void CheckRoom(const TMailboxIndexHeader& header, std::int32_t added, std::int64_t addedSize,
                   std::int64_t size) const;
    // Appends copies of the texts of records (of source) in their order as one
    // commit: the records are flushed once, then the texts, then the header.
    AppendedMany AppendCopies(const std::vector<TMailboxIndexRecord>& records, MailboxPair& source);

    struct Removed {
        bool done = false; // false: the mailbox has no such message
        TMailboxIndexRecord record;
        MailboxIndexImage index; // the new index
    };
    // Drops record n from the index; its text becomes trash. With
    // expectOffset given, record n must still point there (else ERangeError).
    Removed RemoveRecord(std::int32_t n, std::int32_t expectOffset = -1);

    struct Target {
        std::int32_t n = 0;
        std::int32_t expectOffset = -1;
    };
    // Drops the records of targets (distinct numbers, in any order) with one
    // rewrite of the index; removed[i] is the record of targets[i]. Nothing
    // is written when any target is missing or has moved (ERangeError).
    // current: this pair's index as last read or written, its files
    // unchanged since; it is then not read again, and its bytes become the
    // new index, so it is left empty once the checks have passed.
    struct RemovedMany {
        std::vector<TMailboxIndexRecord> records;
        MailboxIndexImage index;
    };
    RemovedMany RemoveRecords(const std::vector<Target>& targets, MailboxIndexImage* current = nullptr);

    void WriteFlag(std::int32_t n, char flag, std::int32_t expectOffset = -1);

    // Flushes both files to disk.
    void Sync();

private:
    struct Opened;
    Opened Open(bool forWriting);
    void CheckSameMessage(std::int32_t n, const TMailboxIndexRecord& r, std::int32_t expectOffset) const;
    bool IsInterruptedAppend(const Opened& o, std::int64_t idxSize, std::int64_t mbxLength) const;
    // Record n of an opened index, checked; the reads of one record and of a Reader's.
    TMailboxIndexRecord RecordIn(const Opened& o, std::int32_t n) const;
    // The text of record in mbx, into buffer: its bytes before the first NUL.
    std::string_view TextIn(const FileDescriptor& mbx, const TMailboxIndexRecord& record, std::string& buffer) const;
    bool FinishInterruptedCompaction(const TMailboxIndexHeader& header, std::int64_t mbxLength);
    // One message of an append: its index values, text size and text writer.
    struct Piece {
        TMailboxIndexRecord values;
        std::int64_t size = 0;
        std::function<void(FileDescriptor&, std::int64_t)> writeText;
    };
    // Why a message of size bytes cannot follow added ones of addedSize bytes; empty when it can.
    std::string LimitProblem(const TMailboxIndexHeader& h, std::int32_t added, std::int64_t addedSize,
                             std::int64_t size) const;
    // headerTakesRecord: record 0 takes the last new record's bytes beside its four fields.
    // afterTexts runs once every piece has written its text.
    AppendedMany Append(const std::vector<Piece>& pieces, bool headerTakesRecord,
                        const std::function<void()>& afterTexts = {});

    std::string folder_;
    std::string stem_;
};
