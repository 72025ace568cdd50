#pragma once
// Cuts received bytes into lines ended by CR LF, however the bytes were split
// into chunks. NUL bytes are kept as data; a line longer than the limit ends
// the reading, so a peer cannot make us buffer without bound.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class LineReader {
public:
    enum class Result { Ok, Stopped, LineTooLong };

    explicit LineReader(std::size_t maxLineLength);

    // Calls onLine with each complete line (without CR LF); when onLine
    // returns false the rest of the bytes are dropped and Stopped returned.
    Result Feed(std::string_view chunk, const std::function<bool(std::string_view)>& onLine);
    // Text received after the last CR LF.
    std::string_view Remainder() const { return buffer_; }
    void Reset();

private:
    std::size_t maxLineLength_;
    std::string buffer_;
    std::size_t scanned_ = 0; // bytes of buffer_ known to hold no CR LF start
};
