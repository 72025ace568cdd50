#pragma once
// The readers of the four jobs: each splits its input file into messages and
// hands them to the pair writer line by line.

#include <functional>
#include <string>
#include <string_view>

class LineSplitter;
class MailboxPairWriter;
class OldIndexMarks;
struct IndexMarks;

class MailboxFileReader {
public:
    explicit MailboxFileReader(MailboxPairWriter& writer);

    std::function<void(const std::string&)> OnDoing;
    // Messages written so far, after each one.
    std::function<void(int)> OnIndexed;

    // A client message file: texts end at NUL bytes; marks carries the flags
    // and attachment numbers of texts the old index still describes.
    void ReadMailboxFile(const std::string& path, const OldIndexMarks& marks);
    // Messages start at lines beginning "From ???@???".
    void ReadEudoraMailbox(const std::string& path);
    // An mbox file: messages start at lines beginning "From - ", and at
    // lines beginning "From " at the file's start or after an empty line.
    void ReadNetscapeMailbox(const std::string& path);
    // A 128-byte folder header, then messages ended by Ctrl-Z.
    void ReadPegasusMailbox(const std::string& path);

private:
    void ReadSeparated(const std::string& path, std::string_view separator, bool mboxSeparators);
    // Every line to the writer, and whole lines of a body in runs once it is past the header.
    void LinesToWriter(LineSplitter& splitter);
    // Feeds the file at path from byte position from to its end into the
    // splitter; trailing Ctrl-Z bytes (a DOS end-of-file mark) can be left out.
    static void FeedFile(const std::string& path, std::int64_t from, bool dropTrailingCtrlZ, LineSplitter& splitter);
    void EndMessage(const IndexMarks* carried = nullptr);
    void Doing(const char* text);

    MailboxPairWriter& writer_;
};
