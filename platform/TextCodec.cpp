/*
 * Turns stored bytes into screen text: each valid UTF-8 sequence is read as UTF-8, and every other
 * byte is read alone as Windows-1252. Screen text goes back as plain UTF-8. Utf8SequenceLength is
 * the one validity test for both decoding and cutting, so a cut never splits a sequence that the
 * decoder would show as one character.
 */
#include "platform/TextCodec.h"

namespace {

// Windows-1252 for 0x80..0x9F; the five unassigned bytes map to the C1 control
// of the same number so that no byte is ever lost.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only 0x80..0x9F go through the table; every other byte is its own code point.
char32_t Cp1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return kCp1252High[b - 0x80];
    return b;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

std::size_t Utf8SequenceLength(std::string_view s, std::size_t pos)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = at(pos);
    if (b < 0x80)
        return 1;
    std::size_t len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > s.size())
        return 0;
    // The lead byte keeps its low 7 - len bits. For E2 82 AC the lead gives 0x2, and the two
    // continuation bytes make 0x20AC.
    char32_t cp = b & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) {
        if (!IsContinuation(at(pos + i)))
            return 0;
        cp = (cp << 6) | (at(pos + i) & 0x3F);
    }
    // Overlong forms are rejected (E0 80 80 gives 0, below 0x800), and so are values past U+10FFFF
    // and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

QString BytesToScreen(std::string_view bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t len = Utf8SequenceLength(bytes, i);
        if (len == 0) {
            // Not UTF-8: this one byte is Windows-1252.
            out.append(QChar(char16_t(Cp1252(static_cast<unsigned char>(bytes[i])))));
            ++i;
            continue;
        }
        if (len == 1)
            out.append(QChar(char16_t(static_cast<unsigned char>(bytes[i]))));
        else
            out.append(QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(len)));
        i += len;
    }
    return out;
}

std::string ScreenToBytes(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::size_t Utf8CutLength(std::string_view bytes, std::size_t capacity)
{
    if (bytes.size() <= capacity)
        return bytes.size();
    // Walk back over continuation bytes; cut before the sequence they belong
    // to only when that sequence is valid UTF-8 and would be split.
    std::size_t cut = capacity;
    std::size_t start = cut;
    // bytes[cut] exists because bytes is longer than capacity, and at most three continuation
    // bytes are walked back. For 61 C3 A9 with capacity 2, start stops at the C3 at 1, whose
    // two-byte sequence runs past cut, so 1 is returned.
    while (start > 0 && cut - start < 3 && IsContinuation(static_cast<unsigned char>(bytes[start])))
        --start;
    const std::size_t len = Utf8SequenceLength(bytes, start);
    if (len > 1 && start + len > cut)
        return start;
    return cut;
}

std::string CutToCapacity(std::string_view bytes, std::size_t capacity)
{
    return std::string(bytes.substr(0, Utf8CutLength(bytes, capacity)));
}
