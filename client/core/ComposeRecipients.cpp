#include "client/core/ComposeRecipients.h"

#include "platform/AsciiCase.h"
#include "store/Settings.h"
#include "store/SettingsUtilities.h"
#include "store/TAddressBook.h"
#include "store/records/TAddressBookEntry.h"

namespace {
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
} // namespace

ComposeRecipients::List ComposeRecipients::Split(const std::string& text)
{
    List parts;
    std::string part;
    bool quoted = false;
    int angle = 0;
    const auto flush = [&] {
        std::string t = Trimmed(part);
        if (!t.empty())
            parts.push_back(std::move(t));
        part.clear();
    };
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angle;
        else if (!quoted && c == '>' && angle > 0)
            --angle;
        else if (!quoted && angle == 0 && (c == ',' || c == ';')) {
            flush();
            continue;
        }
        part += c;
    }
    flush();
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

std::string ComposeRecipients::AddressEntry(const std::string& part)
{
    // A typed "Name <address>" as one bare entry would go out as RCPT TO:<Name <address>>.
    std::string address, name;
    SplitAddress(part, address, name);
    address = Trimmed(address);
    if (address.empty())
        return part;
    return name.empty() ? address : address + "|" + name;
}

ComposeRecipients::List ComposeRecipients::TypedEntries(const std::string& text)
{
    List out;
    for (const std::string& part : Split(text))
        out.push_back(part.find('@') != std::string::npos ? AddressEntry(part) : part);
    return out;
}

ComposeRecipients::List ComposeRecipients::Resolve(const std::string& text, const List& current,
                                                   const TAddressBook& book)
{
    const std::string typed = Trimmed(text);
    if (typed.empty())
        return {};
    if (!current.empty() && typed == FieldText(current))
        return current;
    List out;
    for (const std::string& part : Split(typed)) {
        if (part.find('@') != std::string::npos) {
            out.push_back(AddressEntry(part));
            continue;
        }
        bool kept = false;
        for (const std::string& e : current)
            if (NameOf(e) == part) {
                out.push_back(e);
                kept = true;
                break;
            }
        if (kept)
            continue;
        if (const std::int32_t n = book.FindEntry(part, "", "")) {
            TAddressBookEntry e;
            book.GetEntry(n, e);
            if (!e.HomeEMail.empty())
                out.push_back(e.HomeEMail + "|" + part);
        }
    }
    return out;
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
