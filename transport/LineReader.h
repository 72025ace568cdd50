#pragma once
// Cuts received bytes into lines ended by CR LF, however the bytes were split
// into chunks. NUL bytes are kept as data; a line longer than the limit either
// ends the reading or is handed on in pieces of the limit, so a peer cannot
// make us buffer without bound.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class LineReader {
public:
    enum class Result { Ok, Stopped, LineTooLong };
    // What a line longer than the limit does: end the reading, or go on in pieces.
    enum class Overlong { Fail, Split };

    explicit LineReader(std::size_t maxLineLength, Overlong overlong = Overlong::Fail);

    // Calls onLine with each complete line (without CR LF); when onLine
    // returns false the rest of the bytes are dropped and Stopped returned.
    Result Feed(std::string_view chunk, const std::function<bool(std::string_view)>& onLine);
    // Inside onLine: the piece handed over is the rest of a split line, not
    // the start of one.
    bool Continues() const { return pieceContinues_; }
    // Text received after the last CR LF.
    std::string_view Remainder() const { return buffer_; }
    void Reset();

private:
    template <class Hand>
    bool SplitUpTo(std::size_t end, Hand& hand, std::size_t& pos);

    std::size_t maxLineLength_;
    Overlong overlong_;
    std::string buffer_;
    std::size_t scanned_ = 0; // bytes of buffer_ known to hold no CR LF start
    bool continues_ = false;  // the next piece is the rest of a split line
    bool pieceContinues_ = false;
};
