#include "client/core/ComposeRecipients.h"

#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"
#include "store/SettingsUtilities.h"
#include "store/TAddressBook.h"
#include "store/records/TAddressBookEntry.h"

namespace {
using List = ComposeRecipients::List;

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string NameOf(const std::string& entry)
{
    const auto bar = entry.find('|');
    return bar == std::string::npos ? entry : entry.substr(bar + 1);
}

// Bytes as a field gives them back once shown: a name stored in another
// 8-bit charset returns from its field as UTF-8.
std::string Shown(const std::string& bytes) { return ScreenToBytes(BytesToScreen(bytes)); }

// A piece of a field's text between separators, blanks left out.
struct Span {
    std::size_t Begin, End;
};

std::vector<Span> Pieces(const std::string& text)
{
    std::vector<Span> out;
    bool quoted = false;
    int angle = 0;
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        while (start < end && (text[start] == ' ' || text[start] == '\t'))
            ++start;
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;
        if (start < end)
            out.push_back({start, end});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angle;
        else if (!quoted && c == '>' && angle > 0)
            --angle;
        else if (!quoted && angle == 0 && (c == ',' || c == ';')) {
            flush(i);
            start = i + 1;
        }
    }
    flush(text.size());
    return out;
}

// The text from piece first to piece last, with the separators between.
std::string Joined(const std::string& text, const std::vector<Span>& p, std::size_t first, std::size_t last)
{
    return text.substr(p[first].Begin, p[last].End - p[first].Begin);
}

bool Plain(const std::string& piece)
{
    return piece.find('@') == std::string::npos && piece.find('<') == std::string::npos;
}

// "Name <address>" with a name in front of its brackets.
bool NamedAddress(const std::string& piece)
{
    if (piece.find('@') == std::string::npos || piece.find('<') == std::string::npos)
        return false;
    std::string address, name;
    SplitAddress(piece, address, name);
    return !address.empty() && !name.empty();
}

// The last piece of the part that starts at piece i: plain pieces that do
// not stand alone, right before a "Name <address>", are the start of its name
// ("Doe, Jane <jane@x>").
template <class StandsAlone>
std::size_t PartEnd(const std::string& text, const std::vector<Span>& p, std::size_t i, StandsAlone standsAlone)
{
    std::size_t k = i;
    while (k + 1 < p.size() && Plain(Joined(text, p, k, k)) && !standsAlone(Joined(text, p, k, k)))
        ++k;
    return k > i && NamedAddress(Joined(text, p, k, k)) ? k : i;
}
} // namespace

ComposeRecipients::List ComposeRecipients::Split(const std::string& text)
{
    const std::vector<Span> p = Pieces(text);
    List parts;
    for (std::size_t i = 0; i < p.size();) {
        const std::size_t k = PartEnd(text, p, i, [](const std::string&) { return false; });
        parts.push_back(Joined(text, p, i, k));
        i = k + 1;
    }
    return parts;
}

std::string ComposeRecipients::FieldText(const List& entries)
{
    std::string out;
    for (const std::string& e : entries) {
        if (!out.empty())
            out += ", ";
        out += NameOf(e);
    }
    return out;
}

std::optional<std::string> ComposeRecipients::AddressEntry(const std::string& part)
{
    // A typed "Name <address>" as one bare entry would go out as RCPT TO:<Name <address>>.
    std::string address, name;
    SplitAddress(part, address, name);
    // A typed bare part goes as typed: "a@x b@y" is refused by name when it
    // is sent, never cut to its first address.
    if (name.empty() && part.find('<') == std::string::npos)
        address = part;
    address = Trimmed(address);
    // The first "|" of an entry ends its address: a typed one is text, which
    // an entry cannot carry in its address.
    if (address.empty())
        return part.find('|') == std::string::npos ? std::optional(part) : std::nullopt;
    if (address.find('|') != std::string::npos)
        return std::nullopt;
    return name.empty() ? address : address + "|" + name;
}

ComposeRecipients::List ComposeRecipients::TypedEntries(const std::string& text)
{
    List out;
    for (const std::string& part : Split(text)) {
        if (part.find('@') != std::string::npos) {
            if (auto e = AddressEntry(part))
                out.push_back(*e);
        } else if (part.find('|') == std::string::npos) {
            out.push_back(part);
        }
    }
    return out;
}

ComposeRecipients::Resolution ComposeRecipients::ResolveParts(const std::string& text, const List& current,
                                                              const TAddressBook& book)
{
    Resolution r;
    const std::string typed = Shown(Trimmed(text));
    if (typed.empty())
        return r;
    if (!current.empty() && typed == Shown(FieldText(current))) {
        r.Entries = current;
        return r;
    }
    // Each entry of current is kept once: two entries may show one name (a
    // person's home and work addresses).
    std::vector<bool> taken(current.size(), false);
    const auto showing = [&](const std::string& s) -> std::optional<std::size_t> {
        for (std::size_t n = 0; n < current.size(); ++n)
            if (!taken[n] && Trimmed(Shown(NameOf(current[n]))) == s)
                return n;
        return std::nullopt;
    };
    const auto nickname = [&](const std::string& part) -> std::optional<std::string> {
        if (const std::int32_t n = book.FindEntry(part, "", "")) {
            TAddressBookEntry e;
            book.GetEntry(n, e);
            if (!e.HomeEMail.empty())
                return e.HomeEMail + "|" + part;
        }
        return std::nullopt;
    };
    const std::vector<Span> p = Pieces(typed);
    for (std::size_t i = 0; i < p.size();) {
        // A shown name may hold separators of its own: the longest one first.
        bool kept = false;
        for (std::size_t j = p.size(); !kept && j-- > i;)
            if (const auto n = showing(Joined(typed, p, i, j))) {
                r.Entries.push_back(current[*n]);
                taken[*n] = true;
                i = j + 1;
                kept = true;
            }
        if (kept)
            continue;
        const std::size_t k = PartEnd(typed, p, i, [&](const std::string& s) { return showing(s) || nickname(s); });
        const std::string part = Joined(typed, p, i, k);
        i = k + 1;
        if (auto e = part.find('@') != std::string::npos ? AddressEntry(part) : nickname(part))
            r.Entries.push_back(std::move(*e));
        else
            r.Unknown.push_back(part);
    }
    return r;
}

ComposeRecipients::List ComposeRecipients::Resolve(const std::string& text, const List& current,
                                                   const TAddressBook& book)
{
    return ResolveParts(text, current, book).Entries;
}

ComposeRecipients::List ComposeRecipients::UnknownParts(const std::string& text, const List& current,
                                                        const TAddressBook& book)
{
    Resolution r = ResolveParts(text, current, book);
    // The field holds nothing but one name nobody knows: the server may (a
    // local mailbox), so it goes as typed.
    if (r.Entries.empty() && r.Unknown.size() == 1 && r.Unknown.front().find('|') == std::string::npos)
        return {};
    return std::move(r.Unknown);
}

std::string ComposeRecipients::LinkAddress(const std::string& link)
{
    static const std::string prefix = "mailto:";
    return StartsWithNoCase(link, prefix) ? link.substr(prefix.size()) : link;
}

ComposeRecipients::List ComposeRecipients::FromAddresses(const TSettingsVariables& s)
{
    List out;
    if (!s.User.RetAddress.empty())
        out.push_back(s.User.RetAddress);
    if (!s.User.ID.empty())
        out.push_back(s.User.ID + "@" + s.POP3.Server);
    for (const TMultiPOPAccount& a : s.MultiPOP)
        if (!a.UserID.empty())
            out.push_back(a.UserID + "@" + a.Server);
    return out;
}
