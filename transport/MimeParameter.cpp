/*
 * Reads the parameters that follow the main value of a MIME header value. A shared scanner walks
 * the "; attr=value" list, unquotes quoted strings and hands each pair to a callback that can stop
 * the walk. HeaderParameter keeps the first plain match. ExtendedHeaderParameter gathers the
 * plain, starred and numbered-section forms in one pass, then prefers the starred form, then
 * sections from 0, then the plain value. Percent escapes are undone, and a charset named in the
 * encoded form turns the joined bytes into UTF-8 when the converter knows that charset.
 */
#include "transport/MimeParameter.h"

#include "platform/AsciiCase.h"
#include "platform/Charsets.h"
#include "transport/HexDigits.h"

#include <map>
#include <optional>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Skips a quoted string starting at value[i] == '"'; returns the index past it.
std::size_t SkipQuoted(std::string_view value, std::size_t i, std::string* text)
{
    // A backslash copies the byte after it literally; a backslash that is the last byte of value
    // is kept as text.
    for (++i; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            if (text)
                text->push_back(value[i + 1]);
            ++i;
        } else if (c == '"') {
            return i + 1;
        } else if (text) {
            text->push_back(c);
        }
    }
    // With no closing quote, the string runs to the end of value.
    return value.size();
}

// Calls take(attribute, value) for each parameter in order until it returns true.
template <class Take>
void ForEachParameter(std::string_view value, Take take)
{
    std::size_t i = 0;
    // Skip the main value; it may itself hold a quoted string.
    while (i < value.size() && value[i] != ';')
        i = value[i] == '"' ? SkipQuoted(value, i, nullptr) : i + 1;
    while (i < value.size()) {
        // Each pass starts on a ";", either the one that ended the main value or the one found
        // after the previous parameter.
        ++i; // the ";"
        std::size_t eq = i;
        while (eq < value.size() && value[eq] != '=' && value[eq] != ';')
            ++eq;
        // An attribute with no "=" before the end of the text ends the walk; one that meets a ";"
        // first is skipped as an empty parameter.
        if (eq >= value.size())
            return;
        if (value[eq] == ';') {
            i = eq;
            continue;
        }
        std::string_view attr = Trim(value.substr(i, eq - i));
        std::size_t v = eq + 1;
        while (v < value.size() && IsBlank(value[v]))
            ++v;
        std::string text;
        std::size_t next;
        if (v < value.size() && value[v] == '"') {
            next = SkipQuoted(value, v, &text);
            // Whatever follows the closing quote up to the next ";" is dropped, so for a="x" y;
            // b=1 the value of a is x.
            while (next < value.size() && value[next] != ';')
                ++next;
        } else {
            next = value.find(';', v);
            if (next == std::string_view::npos)
                next = value.size();
            text = std::string(Trim(value.substr(v, next - v)));
        }
        if (take(attr, std::move(text)))
            return;
        i = next;
    }
}

// %XX undone (RFC 2231 7); a "%" without two hex digits stays as it is.
std::string PercentDecoded(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The check on i + 2 means both hex digits exist: "a%20b" gives "a b", while "%4" at the
        // end stays as it is.
        if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The section number of attr as a continuation of name ("name*3" or
// "name*3*"), with whether it is encoded; -1 when attr is none.
int SectionOf(std::string_view attr, std::string_view name, bool& encoded)
{
    // A name ending in "*" alone, such as "title*", returns -1 here because the caller handles it
    // as the single extended form; "title*2*" gives 2 with encoded set.
    if (attr.size() <= name.size() + 1 || !SameText(attr.substr(0, name.size()), name) || attr[name.size()] != '*')
        return -1;
    std::string_view digits = attr.substr(name.size() + 1);
    encoded = !digits.empty() && digits.back() == '*';
    if (encoded)
        digits.remove_suffix(1);
    // "01" is no section number (RFC 2231 3), and a bound keeps the number small.
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

std::string MainValue(std::string_view value)
{
    std::size_t semi = value.find(';');
    // With no ";", npos makes substr take the whole value.
    return std::string(Trim(value.substr(0, semi)));
}

std::string HeaderParameter(std::string_view value, std::string_view name)
{
    std::string found;
    ForEachParameter(value, [&](std::string_view attr, std::string text) {
        // Names compare without regard to case, and the walk stops at the first match.
        if (!SameText(attr, name))
            return false;
        found = std::move(text);
        return true;
    });
    return found;
}

std::string ExtendedHeaderParameter(std::string_view value, std::string_view name)
{
    std::optional<std::string> plain, single;
    struct Section {
        std::string text;
        bool encoded = false;
    };
    std::map<int, Section> sections;
    ForEachParameter(value, [&](std::string_view attr, std::string text) {
        bool encoded = false;
        if (SameText(attr, name)) {
            // Only the first occurrence of each form counts; try_emplace likewise keeps the first
            // of two sections with the same number.
            if (!plain)
                plain = std::move(text);
        } else if (attr.size() == name.size() + 1 && attr.back() == '*' &&
                   SameText(attr.substr(0, name.size()), name)) {
            if (!single)
                single = std::move(text);
        } else if (int n = SectionOf(attr, name, encoded); n >= 0) {
            sections.try_emplace(n, Section{std::move(text), encoded});
        }
        // Returning false lets the walk visit every parameter.
        return false;
    });
    // The encoded form "charset'language'text" of a lone or first section.
    std::string charset;
    const auto takeCharset = [&](std::string_view text) -> std::string_view {
        // With both quotes present, "utf-8'en'a%20b" sets charset to utf-8, drops the language and
        // returns "a%20b". With fewer than two quotes the text is returned whole and charset stays
        // empty.
        std::size_t q1 = text.find('\'');
        std::size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
        if (q2 == std::string_view::npos)
            return text;
        charset = std::string(text.substr(0, q1));
        return text.substr(q2 + 1);
    };
    std::string bytes;
    if (single) {
        bytes = PercentDecoded(takeCharset(*single));
    } else if (!sections.empty() && sections.begin()->first == 0) {
        // Sections join in number order up to the first one missing.
        int expected = 0;
        for (const auto& [n, s] : sections) {
            // Sections 0, 1 and 3 join only 0 and 1. Only section 0 is searched for a charset.
            if (n != expected++)
                break;
            if (!s.encoded)
                bytes += s.text;
            else
                bytes += PercentDecoded(n == 0 ? takeCharset(s.text) : std::string_view(s.text));
        }
    } else {
        // With neither extended form, the plain value is returned undecoded, or empty if it is
        // also absent.
        return plain.value_or(std::string());
    }
    // When no charset was named or the conversion gives nothing, the percent-decoded bytes are
    // returned as they are.
    if (std::optional<std::string> utf8 = charset.empty() ? std::nullopt : CharsetToUtf8(bytes, charset))
        return std::move(*utf8);
    return bytes;
}
