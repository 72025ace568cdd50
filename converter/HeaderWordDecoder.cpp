#include "converter/HeaderWordDecoder.h"

#include "converter/CharsetText.h"
#include "converter/ConverterLimits.h"
#include "converter/TextNoCase.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool AllBlank(std::string_view text)
{
    for (const char c : text)
        if (!IsBlank(c))
            return false;
    return true;
}

// An encoded word at position start of value: its encoding letter, its text
// and the position after its "?=". RFC 2047 section 2: no blanks inside.
struct EncodedWord {
    std::string_view Charset;
    char Encoding = 0;
    std::string_view Text;
    std::size_t End = 0;
};

bool ParseWord(std::string_view value, std::size_t start, EncodedWord& word)
{
    const std::size_t charsetEnd = value.find('?', start + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == start + 2)
        return false;
    if (charsetEnd + 2 >= value.size() || value[charsetEnd + 2] != '?')
        return false;
    const char encoding = value[charsetEnd + 1];
    if (encoding != 'Q' && encoding != 'q' && encoding != 'B' && encoding != 'b')
        return false;
    const std::size_t textStart = charsetEnd + 3;
    const std::size_t textEnd = value.find("?=", textStart);
    if (textEnd == std::string_view::npos)
        return false;
    for (std::size_t i = start + 2; i < textEnd; ++i)
        if (IsBlank(value[i]))
            return false;
    // RFC 2231 5 lets a language follow the charset: "utf-8*en".
    word.Charset = value.substr(start + 2, charsetEnd - start - 2);
    word.Charset = word.Charset.substr(0, word.Charset.find('*'));
    word.Encoding = encoding;
    word.Text = value.substr(textStart, textEnd - textStart);
    word.End = textEnd + 2;
    return true;
}

// A run of decoded bytes in charset as text: UTF-8 where the charset is known,
// else its bytes; converted before control bytes are blanked, so that the
// escapes of ISO-2022-JP are read as text.
std::string RunText(std::string bytes, std::string_view charset)
{
    if (std::optional<std::string> utf8 = CharsetText::ToUtf8(bytes, charset))
        bytes = std::move(*utf8);
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return bytes;
}

} // namespace

std::string HeaderWordDecoder::DecodeQ(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string HeaderWordDecoder::DecodeB(std::string_view text)
{
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const int v = Base64Value(c);
        if (v < 0)
            continue; // padding and stray characters
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string HeaderWordDecoder::DecodeRFC1522(std::string_view value)
{
    std::string out;
    // Adjacent words of one charset are converted together: mailers split a
    // character over two words although RFC 2047 5 forbids it.
    std::string run;
    std::string_view runCharset;
    const auto endRun = [&] {
        if (!run.empty())
            out += RunText(std::move(run), runCharset);
        run.clear();
    };
    std::size_t pos = 0;
    bool afterWord = false;
    while (pos < value.size()) {
        const std::size_t start = value.find("=?", pos);
        if (start == std::string_view::npos)
            break;
        EncodedWord word;
        if (!ParseWord(value, start, word)) {
            endRun();
            out.append(value.substr(pos, start + 2 - pos));
            pos = start + 2;
            afterWord = false;
            continue;
        }
        const std::string_view gap = value.substr(pos, start - pos);
        // RFC 2047 section 6.2: blanks between adjacent encoded words are not shown.
        const bool adjacent = afterWord && AllBlank(gap);
        if (!adjacent || !SameTextNoCase(word.Charset, runCharset))
            endRun();
        if (!adjacent)
            out.append(gap);
        runCharset = word.Charset;
        run += (word.Encoding == 'Q' || word.Encoding == 'q') ? DecodeQ(word.Text) : DecodeB(word.Text);
        pos = word.End;
        afterWord = true;
    }
    endRun();
    if (pos < value.size())
        out.append(value.substr(pos));
    if (out.size() > ConverterLimits::MaxDecodedValueBytes)
        out.resize(ConverterLimits::MaxDecodedValueBytes);
    return out;
}
