#include "converter/MailboxFileReader.h"

#include "converter/BackgroundStep.h"
#include "converter/ConverterError.h"
#include "converter/ConverterFile.h"
#include "converter/ConverterLimits.h"
#include "converter/LineSplitter.h"
#include "converter/MailboxPairWriter.h"
#include "converter/OldIndexMarks.h"

#include <algorithm>
#include <memory>

namespace {
constexpr char CtrlZ = 26;
}

MailboxFileReader::MailboxFileReader(MailboxPairWriter& writer) : writer_(writer) {}

void MailboxFileReader::Doing(const char* text)
{
    if (OnDoing)
        OnDoing(text);
}

void MailboxFileReader::EndMessage(const IndexMarks* carried)
{
    if (!writer_.HasContent()) {
        writer_.EndMessage();
        return;
    }
    Doing("Adding message");
    writer_.EndMessage(carried);
    if (OnIndexed)
        OnIndexed(writer_.MessageCount());
}

void MailboxFileReader::FeedFile(const std::string& path, std::int64_t from, bool dropTrailingCtrlZ,
                                 LineSplitter& splitter)
{
    ConverterFile file = ConverterFile::OpenForReading(path);
    std::int64_t end = file.Size();
    if (dropTrailingCtrlZ) {
        // Ctrl-Z bytes at the very end mark the end of a DOS text file; inside
        // the file they are characters of a message.
        char c = 0;
        while (end > from && file.ReadAt(&c, 1, end - 1) == 1 && c == CtrlZ)
            --end;
    }
    if (from >= end) {
        splitter.Finish();
        return;
    }
    // A file of more than one chunk: the next chunk is read on a thread of
    // its own while this one is split.
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(end - from, ConverterLimits::ReadChunkBytes));
    const bool ahead = end - from > std::int64_t(chunk);
    std::unique_ptr<char[]> buffers[2]; // made when first read into
    std::size_t got[2] = {};
    // After the buffers and the file: stops before they go.
    const std::unique_ptr<BackgroundStep> reader = ahead ? std::make_unique<BackgroundStep>() : nullptr;
    const auto startReading = [&](int into, std::int64_t at) {
        if (!buffers[into])
            buffers[into] = std::make_unique_for_overwrite<char[]>(chunk);
        auto read = [&, into, at] {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - at, std::int64_t(chunk)));
            got[into] = file.ReadAt(buffers[into].get(), want, at);
        };
        if (reader)
            reader->Start(read);
        else
            read();
    };
    std::int64_t position = from;
    int current = 0;
    startReading(current, position);
    while (position < end) {
        if (reader)
            reader->Wait();
        const std::size_t n = got[current];
        if (n == 0)
            throw ConverterError(ConverterError::FileAccess, "The file " + path + " ended before it was read.");
        position += static_cast<std::int64_t>(n);
        if (position < end)
            startReading(1 - current, position);
        splitter.Feed(std::string_view(buffers[current].get(), n));
        current = 1 - current;
    }
    splitter.Finish();
}

void MailboxFileReader::LinesToWriter(LineSplitter& splitter)
{
    splitter.OnLine = [this, &splitter](std::string_view line) {
        writer_.AddLine(line);
        splitter.TakeRuns = writer_.InBody();
    };
    splitter.OnRun = [this](std::string_view lines, std::int32_t count, bool crlf, bool) {
        writer_.AddLines(lines, count, crlf);
    };
}

void MailboxFileReader::ReadMailboxFile(const std::string& path, const OldIndexMarks& marks)
{
    LineSplitter splitter({.HasBreak = true, .BreakByte = '\0', .DropNul = false});
    std::int64_t textStart = 0;
    LinesToWriter(splitter);
    splitter.OnBreak = [&](std::int64_t position) {
        // Every text of the message file is a message again, also one of empty lines.
        writer_.KeepEmptyLines();
        EndMessage(marks.Find(textStart, position - textStart + 1));
        textStart = position + 1;
        splitter.TakeRuns = false;
    };
    FeedFile(path, 0, false, splitter);
    // Text after the last NUL is a message too (an append cut short).
    EndMessage();
    Doing("Closing mailbox");
}

void MailboxFileReader::ReadSeparated(const std::string& path, std::string_view separator, bool mboxSeparators)
{
    // Every separator begins "From": lines that begin otherwise go in runs.
    LineSplitter splitter({.HasBreak = false, .BreakByte = 0, .DropNul = true, .HasRunStop = true, .RunStopByte = 'F'});
    // An mbox "From " line separates only at the file's start or after an empty line.
    bool afterEmptyLine = true;
    splitter.OnLine = [&, this, separator](std::string_view line) {
        const bool starts = !line.empty() && line[0] == 'F' &&
                            (line.starts_with(separator) ||
                             (mboxSeparators && afterEmptyLine && line.starts_with("From ")));
        afterEmptyLine = line.empty();
        if (starts)
            EndMessage();
        else
            writer_.AddLine(line);
        splitter.TakeRuns = writer_.InBody();
    };
    splitter.OnRun = [&, this](std::string_view lines, std::int32_t count, bool crlf, bool lastEmpty) {
        writer_.AddLines(lines, count, crlf);
        afterEmptyLine = lastEmpty;
    };
    FeedFile(path, 0, true, splitter);
    EndMessage();
    Doing("Closing mailbox");
}

void MailboxFileReader::ReadEudoraMailbox(const std::string& path) { ReadSeparated(path, "From ???@???", false); }

void MailboxFileReader::ReadNetscapeMailbox(const std::string& path)
{
    // Netscape's folders are mbox files: "From - " is its own mark, and any
    // other program's "From " line starts a message as well.
    ReadSeparated(path, "From - ", true);
}

void MailboxFileReader::ReadPegasusMailbox(const std::string& path)
{
    const std::int64_t size = ConverterFile::SizeOf(path);
    if (size >= 0 && size < ConverterLimits::PegasusHeaderBytes)
        throw ConverterError(ConverterError::FileAccess,
                             "The file " + path + " is too short to be a Pegasus Mail folder.");
    LineSplitter splitter({.HasBreak = true, .BreakByte = CtrlZ, .DropNul = true});
    LinesToWriter(splitter);
    splitter.OnBreak = [&](std::int64_t) {
        EndMessage();
        splitter.TakeRuns = false;
    };
    FeedFile(path, ConverterLimits::PegasusHeaderBytes, false, splitter);
    EndMessage();
    Doing("Closing mailbox");
}
