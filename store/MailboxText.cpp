/*
 * Converts between a list of lines and the stored message text. MailboxTextOf joins the lines with
 * CR LF and ends the text with a NUL, and LinesOfMailboxText splits on any line ending.
 */
#include "store/MailboxText.h"

#include <algorithm>

std::string MailboxTextOf(const std::vector<std::string>& lines)
{
    // One byte for the final NUL, plus each line and its two-byte CR LF: lines "ab" and "" need 1
    // + 4 + 2 = 7.
    std::size_t size = 1;
    for (const auto& l : lines)
        size += l.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& l : lines) {
        const std::size_t start = text.size();
        text += l;
        if (l.find('\0') != std::string::npos)
            std::replace(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\0', ' ');
        text += "\r\n";
    }
    text += '\0';
    return text;
}

std::vector<std::string> LinesOfMailboxText(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}
