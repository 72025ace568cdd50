#pragma once
// Quoted-printable for the message text and for attachments (RFC 2045 6.7):
// every byte but "!" to "~" (less "=") is written as "=" and two hex digits,
// and a soft line break follows when a line passes 70 characters, so no line
// is longer than 76. Text keeps its CR LF line ends as line breaks of the
// encoding (rule 4); for other data they are bytes like any other.

#include <string>
#include <string_view>

class QuotedPrintableEncoder {
public:
    enum class Mode { Binary, Text };

    // Appends the encoding of bytes to out; the line length carries across calls.
    void Encode(std::string_view bytes, std::string& out);
    // Appends what is held back at the end of the data (a CR whose LF may follow).
    void Finish(std::string& out);
    void Reset(Mode mode = Mode::Binary)
    {
        mode_ = mode;
        lineLength_ = 0;
        heldCR_ = false;
    }

private:
    void EncodeByte(unsigned char b, std::string& out);

    Mode mode_ = Mode::Binary;
    int lineLength_ = 0;
    bool heldCR_ = false;
};
