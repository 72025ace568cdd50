/*
 * Converts a stored message's body to UTF-8 from the charset its header names, and relabels the
 * header to match. StoredTextInUtf8 splits the lines at the first empty line, keeps the header and
 * that line as they are, and passes only the body to the converter. When it finds no body, no
 * charset or no conversion, it returns the input unchanged. LabelledAsUtf8 walks the header lines
 * and rewrites the charset value in the type fields, including their folded continuations.
 */
#include "client/core/StoredTextInUtf8.h"

#include "platform/AsciiCase.h"
#include "platform/Charsets.h"
#include "transport/StoredTextCharset.h"

#include <algorithm>

std::vector<std::string> StoredTextInUtf8(const std::vector<std::string>& text)
{
    // The first empty line ends the header; a text without one has no body and is returned as it
    // is.
    const auto blank = std::find(text.begin(), text.end(), std::string());
    if (blank == text.end())
        return text;
    const std::string charset = StoredTextCharset(text);
    if (charset.empty())
        return text;
    // A null result from the converter leaves the whole text as it was.
    const auto body = CharsetLinesToUtf8(std::vector<std::string>(blank + 1, text.end()), charset);
    if (!body)
        return text;
    std::vector<std::string> out(text.begin(), blank + 1);
    out.insert(out.end(), body->begin(), body->end());
    return out;
}

namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

// Replaces the value of a charset parameter in line; false when it holds none.
bool RelabelCharset(std::string& line)
{
    static constexpr std::string_view kName = "charset";
    for (std::size_t at = 0; at + kName.size() < line.size(); ++at) {
        if (!SameText(std::string_view(line).substr(at, kName.size()), kName))
            continue;
        // A parameter's name follows a ";" (or the fold that starts the line).
        std::size_t before = at;
        while (before > 0 && IsBlankByte(line[before - 1]))
            --before;
        // A match preceded by anything other than blanks after a ';', as in "xcharset=", is
        // skipped.
        if (before > 0 && line[before - 1] != ';')
            continue;
        std::size_t eq = at + kName.size();
        while (eq < line.size() && IsBlankByte(line[eq]))
            ++eq;
        if (eq >= line.size() || line[eq] != '=')
            continue;
        std::size_t value = eq + 1;
        while (value < line.size() && IsBlankByte(line[value]))
            ++value;
        std::size_t end = value;
        // A quoted value is replaced up to its closing quote, or to the line's end when the quote
        // is unclosed. An unquoted value stops at ';' or a blank, so "charset=iso-8859-2; x=y"
        // becomes "charset=utf-8; x=y".
        if (end < line.size() && line[end] == '"') {
            end = line.find('"', end + 1);
            end = end == std::string::npos ? line.size() : end + 1;
            line.replace(value, end - value, "\"utf-8\"");
        } else {
            while (end < line.size() && line[end] != ';' && !IsBlankByte(line[end]))
                ++end;
            line.replace(value, end - value, "utf-8");
        }
        return true;
    }
    return false;
}

} // namespace

std::vector<std::string> LabelledAsUtf8(std::vector<std::string> text)
{
    // The flag stays set across lines that start with a blank or tab, so a parameter folded onto a
    // continuation line is relabelled too.
    bool inTypeField = false;
    for (std::string& line : text) {
        if (line.empty())
            break;
        if (!IsBlankByte(line.front()))
            inTypeField = StartsWithNoCase(line, "Content-Type:") || StartsWithNoCase(line, kStoredTextTypeField);
        if (inTypeField)
            RelabelCharset(line);
    }
    return text;
}
