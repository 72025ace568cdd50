#include "client/core/ReplyTexts.h"

#include "client/core/StoredTextInUtf8.h"

#include "platform/AsciiCase.h"
#include "store/SettingsUtilities.h"
#include "transport/EncodedWords.h"

#include <algorithm>

namespace {

using ReplyTexts::Lines;

Lines::const_iterator FirstEmpty(const Lines& text) { return std::find(text.begin(), text.end(), std::string()); }

struct Split {
    std::string Address, Name;
};

// A field folded at its colon begins with the fold's blank, which is no part of its text.
std::string WithoutLeadingBlanks(const std::string& value)
{
    const std::size_t first = value.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first);
}

// An index field, or the header line's value when it goes on where the field was cut.
std::string Completed(const std::string& indexField, const std::optional<std::string>& line)
{
    // An index field may hold the blank of a field folded at its colon.
    const std::string field = WithoutLeadingBlanks(indexField);
    if (line && line->size() > field.size() && line->compare(0, field.size(), field) == 0)
        return *line;
    return field;
}

Split SplitSender(const ReplyTexts::Source& m)
{
    if (m.SenderMailbox)
        return {m.SenderMailbox->Address, m.SenderMailbox->Name};
    Split s;
    SplitAddress(m.Sender, s.Address, s.Name);
    return s;
}

// The value of the first header line that starts with name (any case), with
// its continuation lines, as stored.
std::optional<std::string> StoredValue(const Lines& text, const std::string& name)
{
    const auto end = FirstEmpty(text);
    for (auto it = text.begin(); it != end; ++it) {
        if (!StartsWithNoCase(*it, name))
            continue;
        std::string value = it->substr(name.size());
        // A folded line goes on in the lines that start with a blank (RFC 5322 2.2.3).
        for (++it; it != end && !it->empty() && (it->front() == ' ' || it->front() == '\t'); ++it)
            value += *it;
        return value;
    }
    return std::nullopt;
}

// The mailbox as a sender text: "Name <address>", or the address alone.
std::string SenderText(const MailboxAddress& m) { return m.Name.empty() ? m.Address : m.Name + " <" + m.Address + ">"; }

// The sender from a stored "From: " line, when s.Sender (its index field)
// names it. A sent copy's index names its recipient: only a cut field is
// completed.
void TakeSender(ReplyTexts::Source& s, const std::string& stored)
{
    const std::string& index = s.Sender;
    const std::string from = WithoutLeadingBlanks(HeaderText(stored));
    const std::optional<MailboxAddress> mailbox = MailboxAddress::FirstOf(stored);
    const std::string shown = mailbox ? SenderText(*mailbox) : from;
    const auto cutOf = [&](const std::string& whole) { return whole.compare(0, index.size(), index) == 0; };
    // The index holds the decoded text of the line as received, which differs
    // from the stored line in its quotes alone.
    const auto unquoted = [](std::string t) {
        std::erase_if(t, [](char c) { return c == '"' || c == '\\'; });
        return t;
    };
    const std::string looseIndex = unquoted(index);
    if (!cutOf(from) && unquoted(shown).compare(0, looseIndex.size(), looseIndex) != 0)
        return;
    s.SenderMailbox = mailbox;
    if (from.size() > index.size() && cutOf(from))
        s.Sender = from;
    else if (shown.size() > index.size() && cutOf(shown))
        s.Sender = shown;
}

} // namespace

std::string ReplyTexts::ReplySubject(const std::string& subject)
{
    return StartsWithNoCase(subject, "re:") ? subject : "Re: " + subject;
}

std::string ReplyTexts::ForwardSubject(const std::string& subject)
{
    return StartsWithNoCase(subject, "fwd:") ? subject : "FWD: " + subject;
}

Lines ReplyTexts::StoredBody(const Lines& text) { return Lines(FirstEmpty(text), text.end()); }

std::optional<std::string> ReplyTexts::HeaderValue(const Lines& text, const std::string& name)
{
    const std::optional<std::string> value = StoredValue(text, name);
    return value ? std::optional(WithoutLeadingBlanks(HeaderText(*value))) : std::nullopt;
}

ReplyTexts::Source ReplyTexts::FromStore(const std::string& indexSubject, const std::string& indexFrom,
                                         const std::string& date, const Lines& text)
{
    Source s;
    const std::optional<std::string> subject = HeaderValue(text, "Subject: ");
    s.Subject = subject.value_or(WithoutLeadingBlanks(indexSubject));
    s.ShownSubject = Completed(indexSubject, subject);
    s.Sender = WithoutLeadingBlanks(indexFrom);
    if (const std::optional<std::string> stored = StoredValue(text, "From: "))
        TakeSender(s, *stored);
    s.Date = date;
    s.Text = StoredTextInUtf8(text);
    s.Stored = true;
    return s;
}

ReplyTexts::Fill ReplyTexts::Reply(const Source& m, bool quote)
{
    Fill f;
    f.Caption = "Reply To Message";
    f.Subject = ReplySubject(m.Subject);
    const Split sender = SplitSender(m);
    f.To = {sender.Name.empty() ? sender.Address : sender.Address + "|" + sender.Name};
    f.ToText = sender.Name.empty() ? sender.Address : sender.Name;
    if (!quote)
        return f;
    f.Text = {"On " + m.Date + " " + m.Sender + " wrote:", ""};
    auto first = m.Text.begin(), last = m.Text.end();
    if (m.Stored) {
        // The quote starts at the empty line that ends the header block, so
        // its first line is "> "; a text without one quotes nothing.
        first = FirstEmpty(m.Text);
        if (m.Text.size() > kStoredQuoteEnd)
            last = m.Text.begin() + kStoredQuoteEnd;
        first = std::min(first, last);
    }
    for (auto it = first; it != last; ++it)
        f.Text.push_back("> " + *it);
    return f;
}

ReplyTexts::Fill ReplyTexts::Forward(const Source& m)
{
    Fill f;
    f.Caption = "Forward Message";
    f.Subject = ForwardSubject(m.Subject);
    const Split sender = SplitSender(m);
    const std::string named = sender.Name + ": " + sender.Address;
    if (m.Stored) {
        f.Text = {"Original Sender:", named, ""};
        for (const std::string& l : StoredBody(m.Text))
            f.Text.push_back(l);
    } else {
        f.Text = {"", "Original Sender:", named};
        f.Text.insert(f.Text.end(), m.Text.begin(), m.Text.end());
    }
    return f;
}

ReplyTexts::Fill ReplyTexts::Redirect(const Source& m)
{
    Fill f;
    f.Caption = "Redirect Message";
    f.Subject = m.Subject;
    const Split sender = SplitSender(m);
    f.RedirectSenderName = sender.Name;
    f.RedirectSenderAddress = sender.Address;
    f.Text = m.Stored ? StoredBody(m.Text) : m.Text;
    f.ReadOnly = true;
    return f;
}
