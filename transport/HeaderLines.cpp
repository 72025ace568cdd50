#include "transport/HeaderLines.h"

#include "transport/EncodedWords.h"
#include "transport/MailAddress.h"

#include <algorithm>
#include <random>
#include <unistd.h>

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
    // A header carries no 8-bit byte: the domain goes in its IDNA form. An
    // address that has none was refused before the send began.
    const std::string ascii = AsciiAddress(address).value_or(std::string(address));
    if (name.empty())
        return ascii;
    return DisplayPhrase(name) + " <" + ascii + ">";
}

std::string FoldHeaderLine(std::string_view line)
{
    // A line that holds encoded words may be 76 characters long (RFC 2047 2),
    // and a word longer than the room after the field's name goes on a line
    // of its own; other lines fold at 78 (RFC 5322 2.1.1), never before the
    // first word of the value, where nothing would be gained.
    const bool words = line.find("=?") != std::string_view::npos;
    const std::size_t kFoldAt = words ? 76 : 78;
    std::string out;
    std::size_t colon = line.find(": ");
    std::size_t minCut = colon == std::string_view::npos ? 1 : words ? colon + 1 : colon + 2;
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

namespace {

// A domain that stands as the right side of a Message-ID: dot-separated
// atoms of letters, digits and "-".
bool FitForMessageId(std::string_view domain)
{
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos)
        return false;
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

} // namespace

std::string NewMessageId(std::string_view address)
{
    std::string domain(DomainOf(AsciiAddress(address).value_or(std::string())));
    if (!FitForMessageId(domain)) {
        char host[256] = {};
        domain = ::gethostname(host, sizeof host - 1) == 0 && FitForMessageId(host) ? host : "localhost";
    }
    std::random_device rd;
    static const char kHex[] = "0123456789abcdef";
    std::string id = "<";
    for (int i = 0; i < 32; ++i)
        id.push_back(kHex[rd() & 15]);
    return id + "@" + domain + ">";
}
