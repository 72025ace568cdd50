/*
 * Encodes byte by byte, counting the characters written since the last line break. In Text mode a
 * CR waits until the next byte shows whether it starts a CR LF.
 */
#include "transport/QuotedPrintableEncoder.h"

#include "transport/HexDigits.h"

void QuotedPrintableEncoder::EncodeByte(unsigned char b, std::string& out)
{
    // Space and tab are always escaped, so a line never ends in a blank.
    if (b <= 32 || b == '=' || b >= 127) {
        out.push_back('=');
        out.push_back(HexDigit(b >> 4));
        out.push_back(HexDigit(b));
        lineLength_ += 3;
    } else {
        out.push_back(static_cast<char>(b));
        lineLength_ += 1;
    }
    // The most a line can reach is 70 + 3 characters, plus "=", which is 74.
    if (lineLength_ > 70) {
        out.append("=\r\n");
        lineLength_ = 0;
    }
}

void QuotedPrintableEncoder::Encode(std::string_view bytes, std::string& out)
{
    // Reserves for the worst case: three characters per byte, plus a soft break about every 23
    // escapes.
    out.reserve(out.size() + bytes.size() * 3 + bytes.size() / 23 * 3);
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (mode_ == Mode::Text) {
            // A CR LF pair may be split between two blocks: the CR waits.
            if (heldCR_) {
                heldCR_ = false;
                if (b == '\n') {
                    out.append("\r\n");
                    lineLength_ = 0;
                    continue;
                }
                // A CR without an LF is encoded as an ordinary byte.
                EncodeByte('\r', out);
            }
            if (b == '\r') {
                heldCR_ = true;
                continue;
            }
        }
        EncodeByte(b, out);
    }
}

void QuotedPrintableEncoder::Finish(std::string& out)
{
    if (heldCR_)
        EncodeByte('\r', out);
    heldCR_ = false;
}
