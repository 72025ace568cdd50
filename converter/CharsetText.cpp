#include "converter/CharsetText.h"

#include "converter/TextNoCase.h"

#include <cerrno>
#include <iconv.h>

namespace {

// Labels mailers write that glibc's iconv spells otherwise, or that name a
// narrower charset than the mail holds: Microsoft's "ks_c_5601-1987" is code
// page 949, "gb2312" mail is routinely GBK, which GB18030 covers.
struct Alias {
    const char* label;
    const char* name;
};
const Alias kAliases[] = {
    {"ks_c_5601-1987", "CP949"}, {"ks_c_5601", "CP949"}, {"euc-kr", "CP949"},    {"gb2312", "GB18030"},
    {"gbk", "GB18030"},          {"x-gbk", "GB18030"},   {"x-sjis", "CP932"},    {"shift_jis", "CP932"},
    {"sjis", "CP932"},           {"x-euc-jp", "EUC-JP"}, {"big5", "BIG5-HKSCS"}, {"iso-2022-jp", "ISO-2022-JP-2"},
};

// What the client's screen reads as it stands (UTF-8, else Windows-1252).
bool ShownAsBytes(std::string_view charset)
{
    for (const char* name : {"utf-8", "utf8", "us-ascii", "ascii", "iso-8859-1", "latin1", "windows-1252", "cp1252"})
        if (SameTextNoCase(charset, name))
            return true;
    return false;
}

bool PlausibleName(std::string_view c)
{
    if (c.empty() || c.size() > 40)
        return false;
    for (const char ch : c) {
        const bool letterOrDigit = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!letterOrDigit && ch != '-' && ch != '_' && ch != '.' && ch != ':')
            return false;
    }
    return true;
}

std::string IconvName(std::string_view charset)
{
    for (const Alias& a : kAliases)
        if (SameTextNoCase(charset, a.label))
            return a.name;
    return std::string(charset);
}

} // namespace

std::optional<std::string> CharsetText::ToUtf8(std::string_view bytes, std::string_view charset)
{
    if (ShownAsBytes(charset) || !PlausibleName(charset))
        return std::nullopt;
    const iconv_t cd = iconv_open("UTF-8", IconvName(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool replaced = false; // the last output is a replacement for bad bytes
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        if (o != buffer)
            replaced = false;
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // A byte it cannot map: skipped, in the shift state it came in.
        if (!replaced)
            out += "\xEF\xBF\xBD";
        replaced = true;
        ++in;
        --inLeft;
    }
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    iconv_close(cd);
    return out;
}
