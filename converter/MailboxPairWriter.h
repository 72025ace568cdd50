#pragma once
// Writes a mailbox pair (".mbx" texts, ".idx" records) message by message.
// Lines stream into the message file through two buffers, one filled while
// a thread of its own writes the other, so memory stays flat; the index
// header is written last, by Finish, which also flushes both files.

#include "converter/BackgroundStep.h"
#include "converter/ConverterFile.h"
#include "converter/ConverterLimits.h"
#include "converter/MailboxIndexLayout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IndexMarks;

class MailboxPairWriter {
public:
    // Paths of the pair are folder + stem + ".mbx" and ".idx".
    MailboxPairWriter(std::string folder, std::string stem);
    ~MailboxPairWriter();

    // The current step, for the window's "Action" label.
    std::function<void(const std::string&)> OnDoing;
    // The most bytes the message file may grow to (lowered by tests).
    std::int64_t ByteLimit = ConverterLimits::MaxMailboxBytes;

    // Creates the empty pair: an index of one zero record and an empty
    // message file, replacing files of those names.
    void CreateTempMailbox();
    // After CreateTempMailbox: the message file being rebuilt is compared
    // with the file at path as it is written, and nothing is written while
    // the two agree. At the first difference the agreed bytes are copied
    // from path and writing goes on from there, so the scratch file gets the
    // same bytes either way. When the whole of path was rebuilt unchanged,
    // Finish leaves the scratch message file empty (KeptExisting).
    void CompareWith(const std::string& path);
    // Whether Finish found the file named to CompareWith rebuilt unchanged:
    // it was flushed to disk, and stands as the pair's message file.
    bool KeptExisting() const { return keptExisting_; }

    // Adds one line to the message being written; leading empty lines are
    // held back (evenEmpty: this one starts the message all the same).
    void AddLine(std::string_view line, bool evenEmpty = false);
    // Whether the message being written holds a line with any byte yet.
    bool HasContent() const { return content_; }
    // Whether the message being written is past its header, where lines are
    // taken as they come (AddLines).
    bool InBody() const { return content_ && !inHeader_; }
    // Adds count whole lines of the body at once (InBody), each ending with
    // CR LF (crlf) or with a lone LF, which becomes CR LF.
    void AddLines(std::string_view lines, std::int32_t count, bool crlf);
    // Makes the empty lines held so far the message's text, so that a text
    // made only of empty lines is a message too (a mailbox's own texts).
    void KeepEmptyLines();
    // Ends the message being written and adds its index record, flagged 'U'
    // without attachments unless carried marks are given. A message with no
    // non-empty line is dropped: returns false and nothing is written.
    bool EndMessage(const IndexMarks* carried = nullptr);
    // A whole message at once.
    bool AddMessage(const std::vector<std::string>& lines);

    // Writes the header, flushes both files to disk and closes them.
    void Finish();
    // Closes and removes both files; used when a job fails.
    void Discard() noexcept;

    // True when line starts with name, ignoring ASCII letter case; value is then the rest.
    static bool MatchHeader(std::string_view line, std::string_view name, std::string& value);

    const std::string& MbxPath() const { return mbxPath_; }
    const std::string& IdxPath() const { return idxPath_; }
    int MessageCount() const { return messageCount_; }
    std::int64_t MailboxSize() const { return mailboxSize_; }

private:
    void WriteLine(std::string_view line);
    // Adds bytes to the message file through textBuffer_.
    void PutText(const char* bytes, std::size_t size);
    // Adds a line's bytes and CR LF.
    void PutLine(const char* bytes, std::size_t size);
    // Raises the limit error when the text so far would make the file too
    // large; last: the text's closing NUL is among its bytes.
    void CheckByteLimit(bool last) const;
    // Hands the buffered text to textWriter_.
    void FlushText();
    // Waits until textWriter_ has written what it was given; raises its failure.
    void WaitForText();
    // Writes bytes to the message file (on textWriter_'s thread, or after it finished).
    void WriteText(std::string_view bytes);
    // Bytes at the end of the message file: written, or matched in existing_.
    void PutOut(std::string_view bytes);
    // Stops comparing: the bytes matched so far are copied from existing_.
    void StopComparing();
    void FlushIndex();
    void ScanHeader(std::string_view line);
    void Doing(const char* text);
    void ResetMessage();

    std::string mbxPath_, idxPath_;
    ConverterFile mbx_, idx_;
    // Buffers of WriteBufferBytes: message file bytes not yet written, and
    // those textWriter_ is writing.
    std::unique_ptr<char[]> textBuffer_, textWriting_;
    std::size_t textUsed_ = 0;
    std::int64_t textWritten_ = 0;     // bytes in the message file
    std::int64_t textSyncStarted_ = 0; // bytes whose disk write has been started
    std::string indexOut_;             // records not yet written
    // The file compared with while open (CompareWith), and a buffer of
    // WriteBufferBytes for its bytes.
    ConverterFile existing_;
    std::unique_ptr<char[]> existingBytes_;
    bool keptExisting_ = false;
    std::array<char, MailboxIndexLayout::RecordSize> record_{};

    int messageCount_ = 0;
    std::int64_t mailboxSize_ = 0; // bytes of the finished texts

    // The message being written.
    bool content_ = false;
    bool inHeader_ = true;
    int leadingBlanks_ = 0; // empty lines held back until the message has content
    std::int64_t textBytes_ = 0;
    std::int32_t lines_ = 0;
    std::string from_, to_, subject_, date_;
    std::string* folding_ = nullptr; // the value the next folded line goes on

    // Writes the message file's full buffers, made when the text outgrows
    // the first; last, so that it stops first.
    std::unique_ptr<BackgroundStep> textWriter_;
};
