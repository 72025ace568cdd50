#pragma once
// One mailbox on disk: "<stem>.mbx" (the texts, each line + CR LF, then a
// NUL) and "<stem>.idx" (header record and one 267-byte record a message).
// Every operation opens the files, checks what it reads and closes them.
//
// Crash safety: an append writes and flushes its record, then the text, and
// commits by rewriting the header; rewrites of the whole index land by a
// rename. Opening a pair rolls back what is provably one interrupted append
// and finishes an interrupted compaction; any other bytes beyond the
// header's sizes make the pair damaged, and nothing of it is cut.

#include "store/MailboxIndexImage.h"
#include "store/TMailboxIndexHeader.h"
#include "store/TMailboxIndexRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

    TMailboxIndexHeader ReadHeader();
    MailboxIndexImage ReadIndex();
    // Record n, 1 to Count; ERangeError when the mailbox has no message n.
    TMailboxIndexRecord ReadRecord(std::int32_t n);
    // The text of a record: its bytes before the first NUL.
    std::string ReadText(const TMailboxIndexRecord& record);

    struct Appended {
        TMailboxIndexHeader before, after;
        TMailboxIndexRecord::Bytes record{}, header{};
    };
    // Appends text (lines with CR LF and the NUL) with the values of record;
    // record 0 then takes the new record's bytes beside its four fields.
    Appended AppendText(const TMailboxIndexRecord& values, std::string_view text);
    // Appends a copy of the text that record (of source) points at; record 0
    // keeps its other bytes.
    Appended AppendCopy(const TMailboxIndexRecord& record, MailboxPair& source);

    struct Removed {
        bool done = false; // false: the mailbox has no such message
        TMailboxIndexRecord record;
        MailboxIndexImage index; // the new index
    };
    // Drops record n from the index; its text becomes trash. With
    // expectOffset given, record n must still point there (else ERangeError).
    Removed RemoveRecord(std::int32_t n, std::int32_t expectOffset = -1);

    void WriteFlag(std::int32_t n, char flag, std::int32_t expectOffset = -1);

    // Flushes both files to disk.
    void Sync();

private:
    struct Opened;
    Opened Open(bool forWriting);
    void CheckSameMessage(std::int32_t n, const TMailboxIndexRecord& r, std::int32_t expectOffset) const;
    bool IsInterruptedAppend(const Opened& o, std::int64_t idxSize, std::int64_t mbxLength) const;
    bool FinishInterruptedCompaction(const TMailboxIndexHeader& header, std::int64_t mbxLength);
    Appended Append(const TMailboxIndexRecord& values, std::int64_t size, bool headerTakesRecord,
                    const std::function<void(FileDescriptor&, std::int64_t)>& writeText);

    std::string folder_;
    std::string stem_;
};
