#pragma once
// Splits bytes fed in chunks of any size into lines. CR LF, a lone CR and a
// lone LF each end a line; a configured break byte ends the current text.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class LineSplitter {
public:
    struct Options {
        bool HasBreak = false; // whether BreakByte ends a text
        char BreakByte = 0;
        bool DropNul = false; // NUL bytes (when not the break) vanish from lines
        // A line that starts with RunStopByte is never part of a run.
        bool HasRunStop = false;
        char RunStopByte = 0;
    };

    explicit LineSplitter(Options options);

    // One complete line, without its line end.
    std::function<void(std::string_view line)> OnLine;
    // The break byte at this position of the input; a pending unterminated line
    // has been passed to OnLine before.
    std::function<void(std::int64_t position)> OnBreak;
    // Several whole lines at once, in place of as many OnLine calls, while
    // TakeRuns is set: count lines that all end with CR LF (crlf) or all with
    // a lone LF, their ends included, none holding a special byte; lastEmpty:
    // the last of them is empty.
    std::function<void(std::string_view lines, std::int32_t count, bool crlf, bool lastEmpty)> OnRun;
    // Set by the receiver when it takes runs (plain lines need no look one by one).
    bool TakeRuns = false;

    void Feed(std::string_view chunk);
    // End of input: passes on an unterminated last line that holds any byte.
    void Finish();

private:
    void EndLine(std::string_view chunk, std::size_t start, std::size_t end);
    // The position of the first byte from from on that ends a line, is the
    // break or is dropped; size when there is none.
    std::size_t NextSpecial(const char* bytes, std::size_t from, std::size_t size) const;
    // Passes the run of whole lines that starts at from to OnRun; returns where it ends.
    std::size_t TakeRun(std::string_view chunk, std::size_t from);

    Options options_;
    std::array<bool, 256> special_{};
    std::array<char, 4> specialBytes_{}; // the bytes special_ marks
    bool avx2_ = false;                  // the processor compares 32 bytes at once
    std::string line_;                   // the start of a line that began in an earlier chunk
    bool afterCr_ = false;               // the last chunk ended with CR: an LF first in the next belongs to it
    std::int64_t fed_ = 0;
};
