#pragma once
// Quoted-printable for the message text and for attachments (RFC 2045 6.7):
// every byte but "!" to "~" (less "=") is written as "=" and two hex digits,
// line ends included, and a soft line break follows when a line passes 70
// characters, so no line is longer than 76.

#include <string>
#include <string_view>

class QuotedPrintableEncoder {
public:
    // Appends the encoding of bytes to out; the line length carries across calls.
    void Encode(std::string_view bytes, std::string& out);
    void Reset() { lineLength_ = 0; }

private:
    int lineLength_ = 0;
};
