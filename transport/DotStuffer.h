#pragma once
// The dot transparency of POP3 (RFC 1939 3) and SMTP (RFC 5321 4.5.2) in both
// directions: lines of a multi-line reply lose one leading ".", and outgoing
// data gets one more "." before every "." that begins a line.

#include <string>
#include <string_view>

class DotStuffer {
public:
    // True when line (without its CR LF) is the "." that ends a multi-line reply.
    static bool IsEndLine(std::string_view line) { return line == "."; }
    // A received line with the leading "." of transparency removed.
    static std::string_view Unstuff(std::string_view line);

    // Outgoing bytes with every "." at the start of a line doubled; the state of
    // "at a line start" carries across calls, so chunks may end anywhere.
    std::string Stuff(std::string_view bytes);
    // The end of the data: CR LF first when the data did not end with one, then ".".
    std::string EndOfData();
    // Back to the start of a new message.
    void Reset();

private:
    bool atLineStart_ = true;
    bool afterCR_ = false;
};
