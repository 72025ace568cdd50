#pragma once
// Quoted-printable decoding of one line at a time (RFC 2045 6.7). A line
// ending in "=" is a soft line break: its text waits for the next line.

#include <string>
#include <string_view>

class QuotedPrintableDecoder {
public:
    // Decodes line; false when it ends in a soft line break and its text waits
    // in the decoder. True: decoded holds the whole joined line.
    bool DecodeLine(std::string_view line, std::string& decoded);
    // True when text waits for the rest of its line.
    bool HasPending() const { return pending_; }
    // The waiting text as a line of its own (a part ended after a soft break).
    std::string TakePending();
    void Reset()
    {
        text_.clear();
        pending_ = false;
    }

private:
    std::string text_;
    bool pending_ = false;
};
