#include "client/core/OutgoingLayout.h"

#include "client/core/ComposeRecipients.h"
#include "client/core/RedirectEnvelope.h"

#include "store/Settings.h"
#include "store/SettingsUtilities.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "store/records/TMIMEAttachment.h"
#include "transport/HeaderLines.h"
#include "transport/MailAddress.h"
#include "transport/MailDate.h"
#include "transport/SendMail.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace {

// A value of a stored header line. A line break pasted into a field would
// start a header line of its own, which the queue then obeys (a "Bcc: " line
// sends to whoever it names); a NUL would end the stored message.
std::string OneLine(std::string value)
{
    BlankLineBreaks(value);
    return value;
}

// Each entry as "Name <address>": the name is the text after the first "|",
// the whole entry when it has none.
void AddAddressLines(std::vector<std::string>& out, const char* label, const std::vector<std::string>& entries)
{
    for (const std::string& e : entries) {
        const auto bar = e.find('|');
        if (bar == std::string::npos)
            out.push_back(label + OneLine(e) + " <>");
        else
            out.push_back(label + OneLine(e.substr(bar + 1, 999)) + " <" + OneLine(e.substr(0, bar)) + ">");
    }
}

std::int32_t FileSize(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
}

// The offset of the zone the user set, written "+hhmm" or "-hhmm" (RFC 5322
// 3.3). "+0000" is the setting's default, which every settings file holds
// once the program has ended, so it sets nothing; nor does a text a Date
// line cannot carry.
std::optional<int> ZoneOffsetSeconds(const std::string& zone)
{
    if (zone == OutgoingLayout::kUnsetTimeZone || zone.size() != 5 || (zone[0] != '+' && zone[0] != '-') ||
        !std::all_of(zone.begin() + 1, zone.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
    const int minutes = (zone[3] - '0') * 10 + (zone[4] - '0');
    if (minutes > 59)
        return std::nullopt;
    return (zone[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
}

// The zone for a date text the caller made a moment ago from the clock.
std::string ZoneNow(const TSettingsVariables& s) { return OutgoingLayout::DateZone(s, QDateTime::currentDateTime()); }

} // namespace

void OutgoingLayout::TakeTypedRecipients(ComposedMessage& m)
{
    for (auto [list, text] : {std::pair{&m.To, &m.ToText}, std::pair{&m.Cc, &m.CcText}, std::pair{&m.Bcc, &m.BccText}})
        if (list->empty() && !text->empty())
            *list = ComposeRecipients::TypedEntries(*text);
}

void OutgoingLayout::MarkNameWithoutAddress(ComposedMessage& m)
{
    for (auto* list : {&m.To, &m.Cc, &m.Bcc})
        if (!list->empty() && !list->front().empty() && list->front()[0] == '|')
            list->front().insert(0, " ");
}

bool OutgoingLayout::HasRecipients(const ComposedMessage& m)
{
    return !m.To.empty() || !m.Cc.empty() || !m.Bcc.empty();
}

std::string OutgoingLayout::FromLine(const std::string& from, const TSettingsVariables& s)
{
    return "From: " + OneLine(s.User.Name) + " <" + OneLine(from.empty() ? s.User.ID + "@" + s.POP3.Server : from) +
           ">";
}

std::vector<std::string> OutgoingLayout::UnknownRecipients(const ComposedMessage& m, const TAddressBook& book)
{
    std::vector<std::string> out;
    for (auto [list, text] : {std::pair{&m.To, &m.ToText}, std::pair{&m.Cc, &m.CcText}, std::pair{&m.Bcc, &m.BccText}})
        for (std::string& part : ComposeRecipients::UnknownParts(*text, *list, book))
            out.push_back(std::move(part));
    return out;
}

std::vector<std::string> OutgoingLayout::BuildMessageText(const ComposedMessage& m, const TSettingsVariables& s,
                                                          const std::string& dateText)
{
    std::vector<std::string> out;
    out.push_back(FromLine(m.From, s));
    AddAddressLines(out, "To: ", m.To);
    AddAddressLines(out, "cc: ", m.Cc);
    AddAddressLines(out, "Bcc: ", m.Bcc);
    out.push_back("Date: " + dateText);
    if (!m.Subject.empty())
        out.push_back("Subject: " + OneLine(m.Subject));
    out.push_back("Organization: " + OneLine(s.User.Organization));
    out.push_back("X-Mailer: Qorv Mail 2.0");
    out.emplace_back();
    out.insert(out.end(), m.Lines.begin(), m.Lines.end());
    return out;
}

std::string OutgoingLayout::SenderAddress(const std::string& from, const TSettingsVariables& s)
{
    if (!from.empty())
        return from;
    if (!s.User.RetAddress.empty())
        return s.User.RetAddress;
    return s.User.ID + "@" + s.POP3.Server;
}

std::string OutgoingLayout::DateText(const TSettingsVariables& s, const QDateTime& when)
{
    if (const std::optional<int> offset = ZoneOffsetSeconds(s.User.TimeZone))
        return FormatMailDateText(when.toOffsetFromUtc(*offset));
    return FormatMailDateText(when.toLocalTime());
}

std::string OutgoingLayout::DateZone(const TSettingsVariables& s, const QDateTime& when)
{
    if (ZoneOffsetSeconds(s.User.TimeZone))
        return s.User.TimeZone;
    return FormatMailZone(when.toLocalTime());
}

void OutgoingLayout::AddSendHeaders(SendMail& mail, const TSettingsVariables& s, const std::string& dateText)
{
    if (s.AdvOptions.DeliveryReceipt)
        mail.Headers.push_back("Delivery-receipt-to: " + AsciiAddress(mail.FROM_Address).value_or(mail.FROM_Address));
    mail.Headers.push_back("Date: " + dateText + " " + ZoneNow(s));
    mail.Headers.push_back("Message-ID: " + NewMessageId(mail.FROM_Address));
    mail.Headers.push_back("Organization: " + s.User.Organization);
    mail.Headers.push_back("X-Mailer: Zelvik Mail 32");
}

void OutgoingLayout::FillSendNow(SendMail& mail, const ComposedMessage& m, const std::vector<std::string>& signature,
                                 const TSettingsVariables& s, const std::string& dateText)
{
    mail.FROM_Address = SenderAddress(m.From, s);
    mail.FROM_Name = s.User.Name;
    // Before the redirect's sender is put in: the receipt comes back to the user.
    AddSendHeaders(mail, s, dateText);
    if (m.Redirect) {
        // The original From stays; the envelope and the Resent lines name the user.
        const RedirectEnvelope e = RedirectEnvelope::Make(m.RedirectName, m.RedirectAddress, s.User.Name,
                                                          mail.FROM_Address, dateText + " " + ZoneNow(s), m.To, m.Cc);
        mail.FROM_Address = e.FromAddress;
        mail.FROM_Name = e.FromName;
        mail.EnvelopeFrom = e.EnvelopeFrom;
        mail.Headers.insert(mail.Headers.end(), e.Headers.begin(), e.Headers.end());
    }
    mail.ListTo = m.To;
    mail.Listcc = m.Cc;
    mail.ListBcc = m.Bcc;
    mail.Subject = m.Subject;
    mail.MailText = m.Lines;
    if (!m.Attachments.empty()) {
        mail.ClearAttachments();
        for (const TSendAttachment& a : m.Attachments)
            mail.AddAttachment(a);
    }
    mail.MailText.insert(mail.MailText.end(), signature.begin(), signature.end());
}

std::vector<std::string> OutgoingLayout::StoredText(const ComposedMessage& m, const std::vector<std::string>& signature,
                                                    const TSettingsVariables& s, const std::string& dateText)
{
    std::vector<std::string> text = BuildMessageText(m, s, dateText);
    text.insert(text.end(), signature.begin(), signature.end());
    return text;
}

std::string OutgoingLayout::FirstRecipientText(const ComposedMessage& m)
{
    // Without a To entry the first cc or Bcc entry stands in, so the copy still names someone.
    for (const auto* list : {&m.To, &m.Cc, &m.Bcc}) {
        if (list->empty())
            continue;
        const std::string& e = list->front();
        const auto bar = e.find('|');
        if (bar == std::string::npos)
            return e;
        return e.substr(bar + 1) + " <" + e.substr(0, bar) + ">";
    }
    return {};
}

std::pair<std::int32_t, std::int32_t> OutgoingLayout::RegisterAttachments(
    TAttachmentManager& store, const std::vector<TSendAttachment>& attachments)
{
    std::int32_t first = 0, last = 0;
    for (const TSendAttachment& a : attachments) {
        TMIMEAttachment rec;
        rec.FileName = a.Name;
        rec.ContentType = a.ContentType;
        rec.Disposition = "attachment";
        rec.Description = a.Description;
        rec.Size = FileSize(a.FilePath);
        rec.StoragePath = a.FilePath;
        rec.StoredCopy = 0;
        last = store.AddAttachment(rec);
        if (first == 0)
            first = last;
    }
    return {first, last};
}

void OutgoingLayout::StoreCopy(TNMailBox& box, TAttachmentManager& attachments, std::int32_t mailbox,
                               std::vector<std::string> text, const ComposedMessage& m, const std::string& indexFrom,
                               const TSettingsVariables& s, const std::string& dateText, char flag)
{
    // A mailbox that is not there, or whose files do not match, stops the
    // copy before its attachments are registered.
    box.MailBoxMessageCount(mailbox);
    TNMailBox::StoredMessage copy;
    copy.Text = std::move(text);
    copy.Values.Subject = OneLine(m.Subject);
    copy.Values.Flag = flag;
    copy.Values.Date = dateText + " " + ZoneNow(s);
    copy.Values.From = OneLine(indexFrom);
    const auto [first, last] = RegisterAttachments(attachments, m.Attachments);
    copy.Values.AttachStart = first;
    copy.Values.AttachEnd = last;
    box.AppendMessageTo(mailbox, copy);
}

std::string OutgoingLayout::StoredEntry(const std::string& value)
{
    // A stored line holds one entry, its name unquoted, brackets and all.
    std::string address, name;
    SplitOneAddress(value, address, name);
    if (address.empty()) {
        // An entry without a name was stored whole as "entry <>" and reads
        // back as that entry, so the queue writes the To line Send writes;
        // one typed as "Name <address>" still holds its address.
        std::string inner, innerName;
        SplitOneAddress(name, inner, innerName);
        if (!inner.empty() && !innerName.empty())
            return inner + "|" + innerName;
        return name;
    }
    return name.empty() ? address : address + "|" + name;
}

std::optional<OutgoingLayout::StoredOutgoing> OutgoingLayout::ReadStoredText(const std::vector<std::string>& text)
{
    const auto headerEnd = std::find(text.begin(), text.end(), std::string());
    if (headerEnd == text.end())
        return std::nullopt;
    StoredOutgoing m;
    const struct {
        const char* prefix;
        std::vector<std::string> StoredOutgoing::*list;
    } kinds[] = {{"To: ", &StoredOutgoing::To}, {"cc: ", &StoredOutgoing::Cc}, {"Bcc: ", &StoredOutgoing::Bcc}};
    for (auto h = text.begin(); h != headerEnd; ++h) {
        for (const auto& k : kinds)
            if (h->rfind(k.prefix, 0) == 0)
                (m.*k.list).push_back(StoredEntry(h->substr(std::string(k.prefix).size())));
        if (!m.Subject && h->rfind("Subject: ", 0) == 0)
            m.Subject = h->substr(9);
        if (m.FromLine.empty() && h->rfind("From: ", 0) == 0)
            m.FromLine = *h;
        if (m.DateLine.empty() && h->rfind("Date: ", 0) == 0)
            m.DateLine = *h;
    }
    m.Text.assign(headerEnd + 1, text.end());
    return m;
}
