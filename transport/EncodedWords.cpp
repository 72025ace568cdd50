#include "transport/EncodedWords.h"

#include "transport/Base64Decoder.h"
#include "transport/HexDigits.h"

#include "platform/AsciiCase.h"
#include "platform/Charsets.h"
#include "platform/TextCodec.h"

#include <optional>

namespace {

std::optional<std::string> DecodeQ(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=') {
            if (i + 2 >= text.size())
                return std::nullopt;
            int hi = HexDigitValue(text[i + 1]);
            int lo = HexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> DecodeB(std::string_view text)
{
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
                  c == '=';
        if (!ok)
            return std::nullopt;
    }
    std::string out;
    Base64Decoder d;
    d.Feed(text, out);
    d.Finish(out);
    return out;
}

struct Word {
    std::size_t end = 0; // just past "?="
    std::string_view charset;
    std::string decoded; // bytes of charset
};

// Finds the encoded words of one text. Each search goes on from where the
// last one for a later start ended, so a text full of unclosed "=?" is read
// in time linear in its size.
class WordFinder {
public:
    explicit WordFinder(std::string_view text) : text_(text) {}

    // The encoded word that starts at text[pos] ("=?"), when it is one that
    // decodes. Starts must come in increasing order.
    std::optional<Word> At(std::size_t pos)
    {
        const std::size_t q1 = text_.find('?', pos + 2);
        if (q1 == std::string_view::npos || q1 == pos + 2)
            return std::nullopt;
        if (q1 + 2 >= text_.size() || text_[q1 + 2] != '?')
            return std::nullopt;
        const char enc = text_[q1 + 1];
        const std::size_t close = NextClose(q1 + 3);
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view charset = text_.substr(pos + 2, q1 - pos - 2);
        // A word holds no blank.
        if (charset.find_first_of(" \t") != std::string_view::npos || NextBlank(q1 + 3) < close)
            return std::nullopt;
        const std::string_view body = text_.substr(q1 + 3, close - q1 - 3);
        std::optional<std::string> decoded;
        if (enc == 'Q' || enc == 'q')
            decoded = DecodeQ(body);
        else if (enc == 'B' || enc == 'b')
            decoded = DecodeB(body);
        if (!decoded)
            return std::nullopt;
        // RFC 2231 5 lets a language follow the charset: "utf-8*en".
        return Word{close + 2, charset.substr(0, charset.find('*')), std::move(*decoded)};
    }

private:
    // The first place at or after from where a search finds its mark, kept
    // for the next search from a place no later than it.
    struct Ahead {
        std::size_t from = std::string_view::npos, found = 0;
        template <class Find>
        std::size_t Next(std::size_t at, Find find)
        {
            if (from == std::string_view::npos || at < from || (found != std::string_view::npos && found < at)) {
                from = at;
                found = find(at);
            }
            return found;
        }
    };
    std::size_t NextClose(std::size_t from)
    {
        return close_.Next(from, [&](std::size_t at) { return text_.find("?=", at); });
    }
    std::size_t NextBlank(std::size_t from)
    {
        return blank_.Next(from, [&](std::size_t at) { return text_.find_first_of(" \t", at); });
    }

    std::string_view text_;
    Ahead close_, blank_;
};

// Bytes of charset as header text: UTF-8 where the converter knows the
// charset, else the bytes as they are. Converted first, so that ESC of
// ISO-2022-JP is read as text and not blanked as a control byte.
std::string WordText(std::string bytes, std::string_view charset)
{
    if (std::optional<std::string> utf8 = CharsetToUtf8(bytes, charset))
        bytes = std::move(*utf8);
    BlankControlBytes(bytes);
    return bytes;
}

std::string DecodeWords(std::string_view text)
{
    if (text.find("=?") == std::string_view::npos)
        return std::string(text);
    WordFinder words(text);
    std::string out;
    // Adjacent words of one charset are converted together: mailers split a
    // character over two words although RFC 2047 5 forbids it.
    std::string run;
    std::string_view runCharset;
    const auto endRun = [&] {
        if (!run.empty())
            out += WordText(std::move(run), runCharset);
        run.clear();
    };
    std::size_t pos = 0;
    std::size_t lastWordEnd = std::string_view::npos;
    while (pos < text.size()) {
        std::size_t start = text.find("=?", pos);
        if (start == std::string_view::npos)
            break;
        std::optional<Word> w = words.At(start);
        if (!w) {
            endRun();
            out.append(text.substr(pos, start + 2 - pos));
            pos = start + 2;
            lastWordEnd = std::string_view::npos;
            continue;
        }
        std::string_view between = text.substr(pos, start - pos);
        bool onlyBlanks = between.find_first_not_of(" \t") == std::string_view::npos;
        bool adjacent = lastWordEnd == pos && onlyBlanks;
        if (!adjacent || !SameText(w->charset, runCharset))
            endRun();
        if (!adjacent)
            out.append(between);
        runCharset = w->charset;
        run += w->decoded;
        pos = w->end;
        lastWordEnd = pos;
    }
    endRun();
    out.append(text.substr(pos));
    return out;
}

} // namespace

std::string RawIso2022JpInUtf8(std::string_view text)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t esc = text.find('\x1b'); esc != std::string_view::npos; esc = text.find('\x1b', esc + 1)) {
        if (esc < pos || esc + 1 == text.size() || (text[esc + 1] != '$' && text[esc + 1] != '('))
            continue;
        std::size_t end = esc;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 128)
            ++end;
        out.append(text.substr(pos, esc - pos));
        const std::string_view stretch = text.substr(esc, end - esc);
        const std::optional<std::string> utf8 = CharsetToUtf8(stretch, "iso-2022-jp");
        out += utf8 ? *utf8 : std::string(stretch);
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

void BlankControlBytes(std::string& text)
{
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 32 && c != '\t') || u == 127)
            c = ' ';
    }
}

std::string DecodeHeaderWords(std::string_view text)
{
    if (text.find('\x1b') != std::string_view::npos)
        return DecodeWords(RawIso2022JpInUtf8(text));
    return DecodeWords(text);
}

std::string HeaderText(std::string_view value)
{
    std::string text = DecodeHeaderWords(value);
    BlankControlBytes(text);
    return text;
}

bool FoldBetweenWords(std::string_view line, std::string_view continuation)
{
    const std::size_t at = continuation.find_first_not_of(" \t");
    if (at == 0 || at == std::string_view::npos || continuation.substr(at, 2) != "=?" ||
        !WordFinder(continuation).At(at))
        return false;
    const std::size_t last = line.find_last_not_of(" \t");
    if (last == std::string_view::npos)
        return false;
    const std::string_view trimmed = line.substr(0, last + 1);
    if (!trimmed.ends_with("?="))
        return false;
    // A word holds no blank: it starts within the last blank-free stretch.
    const std::size_t blank = trimmed.find_last_of(" \t");
    const std::size_t from = blank == std::string_view::npos ? 0 : blank + 1;
    WordFinder words(trimmed);
    for (std::size_t start = trimmed.find("=?", from); start != std::string_view::npos;
         start = trimmed.find("=?", start + 1)) {
        if (const std::optional<Word> w = words.At(start); w && w->end == trimmed.size())
            return true;
    }
    return false;
}

bool HasEightBit(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) > 126)
            return true;
    return false;
}

std::string EncodeHeaderWord(std::string_view value, std::size_t firstRoom)
{
    std::string clean(value);
    for (char& c : clean)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (!HasEightBit(clean))
        return clean;
    std::string utf8 = ScreenToBytes(BytesToScreen(clean));
    constexpr std::string_view kOpen = "=?UTF-8?Q?";
    constexpr std::size_t kMaxWord = 75;
    // Room for at least one character of the longest encoding, else the
    // first word goes on a line of its own.
    std::size_t room = firstRoom >= kOpen.size() + 14 && firstRoom < kMaxWord ? firstRoom : kMaxWord;
    std::string out;
    std::string word(kOpen);
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = Utf8SequenceLength(utf8, i);
        if (len == 0)
            len = 1;
        // Only letters, digits and "!*+-/" stand for themselves, which is
        // safe in every place a word may stand, a display name included (RFC 2047 5).
        std::string piece;
        for (std::size_t k = i; k < i + len; ++k) {
            unsigned char b = static_cast<unsigned char>(utf8[k]);
            bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '!' ||
                         b == '*' || b == '+' || b == '-' || b == '/';
            if (b == ' ')
                piece.push_back('_');
            else if (plain)
                piece.push_back(static_cast<char>(b));
            else {
                piece.push_back('=');
                piece.push_back(HexDigit(b >> 4));
                piece.push_back(HexDigit(b));
            }
        }
        if (word.size() + piece.size() + 2 > room && word.size() > kOpen.size()) {
            out += word + "?= ";
            word = std::string(kOpen);
            room = kMaxWord;
        }
        word += piece;
        i += len;
    }
    out += word + "?=";
    return out;
}
