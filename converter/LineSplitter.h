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
    };

    explicit LineSplitter(Options options);

    // One complete line, without its line end.
    std::function<void(std::string_view line)> OnLine;
    // The break byte at this position of the input; a pending unterminated line
    // has been passed to OnLine before.
    std::function<void(std::int64_t position)> OnBreak;

    void Feed(std::string_view chunk);
    // End of input: passes on an unterminated last line that holds any byte.
    void Finish();

private:
    void EndLine(std::string_view chunk, std::size_t start, std::size_t end);
    // The position of the first byte from from on that ends a line, is the
    // break or is dropped; size when there is none.
    std::size_t NextSpecial(const char* bytes, std::size_t from, std::size_t size) const;

    Options options_;
    std::array<bool, 256> special_{};
    std::array<char, 4> specialBytes_{}; // the bytes special_ marks
    bool avx2_ = false;                  // the processor compares 32 bytes at once
    std::string line_;                   // the start of a line that began in an earlier chunk
    bool afterCr_ = false;               // the last chunk ended with CR: an LF first in the next belongs to it
    std::int64_t fed_ = 0;
};
