#include "platform/Charsets.h"

#include "platform/AsciiCase.h"

#include <cctype>
#include <cerrno>
#include <iconv.h>

namespace {

// Labels mailers write that glibc's iconv spells otherwise. Microsoft's
// mailers label Korean "ks_c_5601-1987" but mean code page 949; Chinese
// "gb2312" mail is routinely GBK, which GB18030 covers.
struct Alias {
    const char* label;
    const char* name;
};
const Alias kAliases[] = {
    {"ks_c_5601-1987", "CP949"}, {"ks_c_5601", "CP949"}, {"euc-kr", "CP949"},
    {"gb2312", "GB18030"},       {"gbk", "GB18030"},     {"x-gbk", "GB18030"},
    {"x-sjis", "CP932"},         {"shift_jis", "CP932"}, {"sjis", "CP932"},
    {"x-euc-jp", "EUC-JP"},      {"big5", "BIG5-HKSCS"}, {"iso-2022-jp", "ISO-2022-JP-2"},
};

// Charsets the screen's reading (UTF-8, else Windows-1252) already shows.
bool ReadAsScreenText(std::string_view c)
{
    for (const char* name : {"utf-8", "utf8", "us-ascii", "ascii", "iso-8859-1", "latin1",
                             "windows-1252", "cp1252"})
        if (SameText(c, name))
            return true;
    return false;
}

std::string IconvName(std::string_view charset)
{
    for (const Alias& a : kAliases)
        if (SameText(charset, a.label))
            return a.name;
    return std::string(charset);
}

bool PlausibleName(std::string_view c)
{
    if (c.empty() || c.size() > 40)
        return false;
    for (char ch : c)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' || ch == '.' ||
              ch == ':'))
            return false;
    return true;
}

class Converter {
public:
    explicit Converter(std::string_view charset)
    {
        if (PlausibleName(charset))
            cd_ = iconv_open("UTF-8", IconvName(charset).c_str());
    }
    ~Converter()
    {
        if (Open())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string Convert(std::string_view bytes)
    {
        std::string out;
        out.reserve(bytes.size() * 2 + 16);
        char buffer[4096];
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        auto drain = [&](char* end) { out.append(buffer, static_cast<std::size_t>(end - buffer)); };
        while (inLeft > 0) {
            char* o = buffer;
            std::size_t oLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            drain(o);
            if (r != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // An invalid or cut sequence: one replacement character, then on.
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        // Flush a stateful charset's shift back to its initial state.
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &o, &oLeft);
        drain(o);
        return out;
    }

private:
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

} // namespace

bool IsKnownCharset(std::string_view charset)
{
    if (ReadAsScreenText(charset))
        return true;
    return Converter(charset).Open();
}

std::optional<std::string> CharsetToUtf8(std::string_view bytes, std::string_view charset)
{
    if (ReadAsScreenText(charset))
        return std::nullopt;
    Converter c(charset);
    if (!c.Open())
        return std::nullopt;
    return c.Convert(bytes);
}

std::optional<std::vector<std::string>> CharsetLinesToUtf8(const std::vector<std::string>& lines,
                                                          std::string_view charset)
{
    if (ReadAsScreenText(charset))
        return std::nullopt;
    Converter c(charset);
    if (!c.Open() || c.Convert("Az0 \t\n") != "Az0 \t\n")
        return std::nullopt;
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines)
        out.push_back(c.Convert(line));
    return out;
}
