#include "transport/QuotedPrintableEncoder.h"

#include "transport/HexDigits.h"

void QuotedPrintableEncoder::Encode(std::string_view bytes, std::string& out)
{
    out.reserve(out.size() + bytes.size() * 3 + bytes.size() / 23 * 3);
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b <= 32 || b == '=' || b >= 127) {
            out.push_back('=');
            out.push_back(HexDigit(b >> 4));
            out.push_back(HexDigit(b));
            lineLength_ += 3;
        } else {
            out.push_back(c);
            lineLength_ += 1;
        }
        if (lineLength_ > 70) {
            out.append("=\r\n");
            lineLength_ = 0;
        }
    }
}
