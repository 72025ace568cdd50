/*
 * Decodes base64 as a stream. A table gives each byte its 6-bit value, marks "=" as padding, and
 * marks every other byte to be skipped. Feed shifts 6 bits per character into bits_, and each
 * fourth character turns the 24 bits into 3 bytes. Padding after 2 or 3 characters flushes the
 * partial group and sets ended_, after which Feed ignores input until Reset. Finish flushes
 * whatever partial group is left.
 */
#include "transport/Base64Decoder.h"

#include <array>

namespace {

constexpr signed char kPad = -2;
constexpr signed char kSkip = -1;

constexpr std::array<signed char, 256> MakeTable()
{
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = kSkip;
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = static_cast<signed char>(i);
        t['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<signed char>(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    t['='] = kPad;
    return t;
}

constexpr std::array<signed char, 256> kTable = MakeTable();

} // namespace

void Base64Decoder::Feed(std::string_view text, std::string& out)
{
    if (ended_)
        return;
    // Three bytes come from each four characters; the +3 leaves room for a partial group carried
    // over from earlier calls.
    out.reserve(out.size() + text.size() * 3 / 4 + 3);
    for (unsigned char c : text) {
        signed char v = kTable[c];
        if (v == kSkip)
            continue;
        if (v == kPad) {
            // The padding of a group of two or three ends the data: what
            // follows it is no part of it. A stray "=" elsewhere is skipped.
            if (count_ >= 2) {
                // Example "TQ==": T is 19 and Q is 16, so bits_ is 19·64+16 = 1232, and 1232>>4 =
                // 77 gives one byte.
                FlushPartial(out);
                ended_ = true;
                return;
            }
            continue;
        }
        bits_ = (bits_ << 6) | static_cast<unsigned>(v);
        // bits_ is cleared after every fourth character, so it never holds more than 24 bits.
        if (++count_ == 4) {
            out.push_back(static_cast<char>((bits_ >> 16) & 0xFF));
            out.push_back(static_cast<char>((bits_ >> 8) & 0xFF));
            out.push_back(static_cast<char>(bits_ & 0xFF));
            count_ = 0;
            bits_ = 0;
        }
    }
}

void Base64Decoder::FlushPartial(std::string& out)
{
    if (count_ == 2) {
        out.push_back(static_cast<char>((bits_ >> 4) & 0xFF));
    } else if (count_ == 3) {
        // Three characters hold 18 bits, and the 2 low bits are spare. The first byte is therefore
        // bits 17 to 10 and the second is bits 9 to 2.
        out.push_back(static_cast<char>((bits_ >> 10) & 0xFF));
        out.push_back(static_cast<char>((bits_ >> 2) & 0xFF));
    }
    count_ = 0;
    bits_ = 0;
}

void Base64Decoder::Finish(std::string& out) { FlushPartial(out); }
