/*
 * Turns bytes into uuencoded lines: each starts with a character for its byte count, then four
 * characters for each group of three bytes.
 */
#include "transport/UUEncoder.h"

namespace {

// Adds 32 to the low six bits, so a full line's count of 45 gives 'M'.
char UUChar(unsigned v) { return static_cast<char>(32 + (v & 63)); }

void Quad(unsigned char b0, unsigned char b1, unsigned char b2, std::string& out)
{
    out.push_back(UUChar(b0 >> 2));
    out.push_back(UUChar(((b0 & 3) << 4) | (b1 >> 4)));
    out.push_back(UUChar(((b1 & 15) << 2) | (b2 >> 6)));
    out.push_back(UUChar(b2 & 63));
}

} // namespace

void UUEncodeBlock(std::string_view bytes, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    while (n > 0) {
        // An empty input writes no line.
        std::size_t line = n < 45 ? n : 45;
        out.push_back(UUChar(static_cast<unsigned>(line)));
        std::size_t i = 0;
        for (; i + 3 <= line; i += 3)
            Quad(p[i], p[i + 1], p[i + 2], out);
        if (i < line)
            Quad(p[i], i + 1 < line ? p[i + 1] : 32, 32, out);
        out.append("\r\n");
        p += line;
        n -= line;
    }
}
