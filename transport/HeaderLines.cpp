#include "transport/HeaderLines.h"

#include "transport/EncodedWords.h"

#include <algorithm>

std::string DisplayPhrase(std::string_view name)
{
    // Encoded when 8-bit; raw line breaks become blanks either way.
    std::string shown = EncodeHeaderWord(name);
    if (!HasEightBit(name)) {
        if (shown.find_first_of("()<>[]:;@\\,.\"") != std::string::npos) {
            std::string q = "\"";
            for (char c : shown) {
                if (c == '"' || c == '\\')
                    q.push_back('\\');
                q.push_back(c);
            }
            shown = q + "\"";
        }
    }
    return shown;
}

std::string NameAndAddress(std::string_view name, std::string_view address)
{
    if (name.empty())
        return std::string(address);
    return DisplayPhrase(name) + " <" + std::string(address) + ">";
}

std::string FoldHeaderLine(std::string_view line)
{
    constexpr std::size_t kFoldAt = 78;
    std::string out;
    // Never fold before the first word of the value: nothing would be gained.
    std::size_t colon = line.find(": ");
    std::size_t minCut = colon == std::string_view::npos ? 1 : colon + 2;
    while (line.size() > kFoldAt) {
        std::size_t cut = line.find_last_of(" \t", kFoldAt);
        if (cut == std::string_view::npos || cut < minCut)
            cut = line.find_first_of(" \t", std::max(kFoldAt + 1, minCut));
        if (cut == std::string_view::npos)
            break;
        out.append(line.substr(0, cut)).append("\r\n");
        line.remove_prefix(cut);
        minCut = 1;
    }
    out.append(line);
    return out;
}

void BlankLineBreaks(std::string& s)
{
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
}

bool HasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}
