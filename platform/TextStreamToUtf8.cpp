/*
 * Converts UTF-16 and UTF-32 bodies to UTF-8 through iconv, one chunk at a time. ForBody takes the
 * encoding from a leading byte-order mark when there is one. Otherwise it uses the charset label,
 * guessing the byte order from the first character's zero bytes when the label names none. The
 * object owns the iconv descriptor. Feed keeps a cut character in pending_ for the next call, and
 * Finish turns any leftover into one replacement character.
 */
#include "platform/TextStreamToUtf8.h"

#include "platform/CharsetLabels.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Mark {
    std::string_view bytes;
    const char* name;
};
// UTF-32's marks first: UTF-32LE's begins with UTF-16LE's.
const Mark kMarks[] = {
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
};

// The byte order of unmarked text from where the zero bytes of its first
// character fall; little-endian, as Windows mailers write it, when none is.
const char* UnmarkedOrder(std::string_view name, std::string_view start, bool wide32)
{
    const std::size_t unit = wide32 ? 4 : 2;
    if (name.ends_with("LE") || name.ends_with("BE"))
        return nullptr;
    // For UTF-16, "\0A" starts with a zero and ends its unit with a non-zero byte, so it is
    // big-endian. "A\0", or a start too short to tell, gives little-endian.
    const bool bigEndian = start.size() >= unit && start[0] == '\0' && start[unit - 1] != '\0';
    if (wide32)
        return bigEndian ? "UTF-32BE" : "UTF-32LE";
    return bigEndian ? "UTF-16BE" : "UTF-16LE";
}

} // namespace

std::unique_ptr<TextStreamToUtf8> TextStreamToUtf8::ForBody(std::string_view charset, std::string_view start)
{
    std::string name;
    std::size_t skip = 0;
    for (const Mark& m : kMarks)
        if (start.starts_with(m.bytes)) {
            name = m.name;
            skip = m.bytes.size();
            break;
        }
    if (name.empty()) {
        std::string label = IconvNameOfLabel(charset);
        // Upper-cased in ASCII so that the prefix tests match labels written in any case.
        for (char& c : label)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        const bool wide32 = label.starts_with("UTF-32") || label.starts_with("UCS-4");
        if (!wide32 && !label.starts_with("UTF-16") && !label.starts_with("UCS-2"))
            return nullptr;
        const char* order = UnmarkedOrder(label, start, wide32);
        name = order ? order : label;
    }
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    const std::size_t unit = name.starts_with("UTF-32") || name.starts_with("UCS-4") ? 4 : 2;
    return std::unique_ptr<TextStreamToUtf8>(new TextStreamToUtf8(cd, skip, unit));
}

TextStreamToUtf8::TextStreamToUtf8(void* cd, std::size_t skip, std::size_t unit) : cd_(cd), skip_(skip), unit_(unit) {}

TextStreamToUtf8::~TextStreamToUtf8() { iconv_close(static_cast<iconv_t>(cd_)); }

void TextStreamToUtf8::Feed(std::string_view bytes, std::string& out)
{
    // Mark bytes are dropped across calls: a two-byte mark fed one byte at a time loses one byte
    // from each of the first two chunks.
    const std::size_t dropped = std::min(skip_, bytes.size());
    skip_ -= dropped;
    pending_.append(bytes.substr(dropped));
    char* in = pending_.data();
    std::size_t inLeft = pending_.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = iconv(static_cast<iconv_t>(cd_), &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        // E2BIG only means the buffer filled. Its output is already appended, and the loop goes on
        // with a fresh buffer.
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        if (errno == EINVAL)
            break; // a character cut at the end: it waits for the rest
        // A lone surrogate or a value past U+10FFFF: one replacement, one unit on.
        out += kReplacement;
        const std::size_t unit = std::min(inLeft, unit_);
        in += unit;
        inLeft -= unit;
    }
    // Only an EINVAL break leaves input unconsumed. That cut character stays in pending_ for the
    // next Feed.
    pending_.erase(0, pending_.size() - inLeft);
}

void TextStreamToUtf8::Finish(std::string& out)
{
    if (!pending_.empty())
        out += kReplacement;
    pending_.clear();
}
