#include "platform/Charsets.h"

#include "platform/AsciiCase.h"
#include "platform/CharsetLabels.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Labels the screen's reading (UTF-8, else Windows-1252) already shows: the
// Encoding Standard's labels of UTF-8 and of windows-1252.
bool ReadAsScreenText(std::string_view c)
{
    for (const char* name : {"utf-8",
                             "utf8",
                             "unicode-1-1-utf-8",
                             "unicode11utf8",
                             "unicode20utf8",
                             "x-unicode20utf8",
                             "us-ascii",
                             "ascii",
                             "ansi_x3.4-1968",
                             "iso-8859-1",
                             "iso8859-1",
                             "iso88591",
                             "iso_8859-1",
                             "iso_8859-1:1987",
                             "iso-ir-100",
                             "csisolatin1",
                             "latin1",
                             "l1",
                             "cp819",
                             "ibm819",
                             "windows-1252",
                             "cp1252",
                             "x-cp1252"})
        if (SameText(c, name))
            return true;
    return false;
}

bool PlausibleName(std::string_view c)
{
    if (c.empty() || c.size() > 40)
        return false;
    for (char ch : c)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' || ch == '.' || ch == ':'))
            return false;
    return true;
}

iconv_t OpenToUtf8(const std::string& name) { return iconv_open("UTF-8", name.c_str()); }

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

// What iconv's ISO-2022-JP cannot map but Windows mailers send in it (their
// code page 50221): NEC's row 13 (①, №, ㈱) and the NEC-selected IBM rows
// 89 to 92, read through code page 932, whose Shift_JIS form holds them.
class JisExtensions {
public:
    JisExtensions() : cd_(OpenToUtf8("CP932")) {}
    ~JisExtensions()
    {
        if (cd_ != kClosed)
            iconv_close(cd_);
    }
    JisExtensions(const JisExtensions&) = delete;
    JisExtensions& operator=(const JisExtensions&) = delete;

    // The character of the JIS X 0208 pair j1 j2 (each 0x21 to 0x7E) as
    // UTF-8; empty when none.
    std::string Pair(unsigned char j1, unsigned char j2)
    {
        if (cd_ == kClosed)
            return {};
        char sjis[2] = {static_cast<char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0)),
                        static_cast<char>(j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E))};
        char utf8[8];
        char* in = sjis;
        std::size_t inLeft = 2;
        char* o = utf8;
        std::size_t oLeft = sizeof utf8;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1))
            return {};
        return std::string(utf8, static_cast<std::size_t>(o - utf8));
    }

private:
    iconv_t cd_;
};

// The graphic set ISO-2022-JP's G0 holds, followed through its escape
// sequences (RFC 1468, RFC 1554), so that a pair iconv cannot map is skipped
// whole and the text goes on in the set it was in.
class Iso2022JpShift {
public:
    enum Set { SingleByte, Jis0208, OtherDoubleByte };

    // Reads the escape sequences in bytes, which follow those already read.
    void Read(std::string_view bytes)
    {
        for (std::size_t i = bytes.find('\x1b'); i != std::string_view::npos; i = bytes.find('\x1b', i + 1)) {
            const std::string_view esc = bytes.substr(i + 1, 3);
            if (esc.starts_with("$@") || esc.starts_with("$B"))
                set_ = Jis0208;
            else if (esc.starts_with("$A") || esc.starts_with("$("))
                set_ = OtherDoubleByte;
            else if (esc.starts_with("("))
                set_ = SingleByte;
        }
    }
    Set Current() const { return set_; }

private:
    Set set_ = SingleByte;
};

// JIS X 0213's first plane (ISO-2022-JP-3), which iconv's ISO-2022-JP passes
// on as bytes, is read as JIS X 0208, which it holds; what it adds becomes
// replacements.
std::string Jis0213AsJis0208(std::string_view bytes)
{
    std::string out(bytes);
    for (const char* plane : {"\x1b$(O", "\x1b$(Q"})
        for (std::size_t at = out.find(plane); at != std::string::npos; at = out.find(plane, at))
            out.replace(at, 4, "\x1b$B");
    return out;
}

class Converter {
public:
    explicit Converter(std::string_view charset)
    {
        if (!PlausibleName(charset))
            return;
        const std::string name = IconvNameOfLabel(charset);
        cd_ = OpenToUtf8(name);
        iso2022jp_ = name.starts_with("ISO-2022-JP");
    }
    ~Converter()
    {
        if (Open())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Open() const { return cd_ != kClosed; }

    std::string Convert(std::string_view bytes)
    {
        std::string jis0213;
        if (iso2022jp_ && bytes.find("\x1b$(") != std::string_view::npos) {
            jis0213 = Jis0213AsJis0208(bytes);
            bytes = jis0213;
        }
        std::string out;
        out.reserve(bytes.size() * 2 + 16);
        char buffer[4096];
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        Iso2022JpShift shift;
        const char* shiftRead = in;
        auto drain = [&](char* end) { out.append(buffer, static_cast<std::size_t>(end - buffer)); };
        while (inLeft > 0) {
            char* o = buffer;
            std::size_t oLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            drain(o);
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            if (iso2022jp_) {
                shift.Read(std::string_view(shiftRead, static_cast<std::size_t>(in - shiftRead)));
                shiftRead = in;
                const auto graphic = [](char c) { return c >= 0x21 && c <= 0x7E; };
                if (shift.Current() != Iso2022JpShift::SingleByte && inLeft >= 2 && graphic(in[0]) && graphic(in[1])) {
                    // An unmapped pair: its character when an extension holds
                    // it, else one replacement; the shift state stays.
                    if (shift.Current() == Iso2022JpShift::Jis0208 && !jis_)
                        jis_.emplace();
                    const std::string extended = shift.Current() == Iso2022JpShift::Jis0208
                                                     ? jis_->Pair(static_cast<unsigned char>(in[0]),
                                                                  static_cast<unsigned char>(in[1]))
                                                     : std::string();
                    out += extended.empty() ? std::string(kReplacement) : extended;
                    in += 2;
                    inLeft -= 2;
                    shiftRead = in;
                    continue;
                }
            }
            // An invalid or cut sequence: one replacement character, then on
            // from the next byte in the state the charset was in.
            out += kReplacement;
            ++in;
            --inLeft;
            shiftRead = in;
        }
        // Flush a stateful charset's shift back to its initial state.
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &o, &oLeft);
        drain(o);
        return out;
    }

private:
    iconv_t cd_ = kClosed;
    bool iso2022jp_ = false;
    std::optional<JisExtensions> jis_;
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
