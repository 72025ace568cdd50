#include "client/core/MailboxFilters.h"

#include "platform/AsciiCase.h"
#include "platform/TextFile.h"
#include "store/TNMailBox.h"

#include <sys/stat.h>

namespace {
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

MailboxFilterPass::IndexValues MailboxFilterPass::ValuesOf(const TMailboxIndexRecord& r)
{
    return {r.From, r.To, r.Subject, r.Date, r.Size, r.Lines};
}

std::string FilterFilePath(const TNMailBox& store, int n)
{
    return store.MailBoxDirectory() + store.MailBoxFileName(n) + ".fil";
}

std::vector<std::string> LoadFilterFile(const std::string& path)
{
    return FileExists(path) ? ReadTextLines(path) : std::vector<std::string>{};
}

void SaveFilterFile(const std::string& path, const std::vector<std::string>& entries) { WriteTextLines(path, entries); }

namespace {
// The matching rule on texts already upper-cased (a to z only).
bool UpperMatches(const std::string& entry, const std::string& indexText, const std::vector<std::string>& lines)
{
    if (entry.empty())
        return false;
    if (indexText.find(entry) != std::string::npos)
        return true;
    for (const auto& line : lines)
        if (line.find(entry) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> UpperLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& line : lines)
        out.push_back(AsciiUpperCase(line));
    return out;
}
} // namespace

std::vector<MailboxFilter> LoadMailboxFilters(const TNMailBox& store)
{
    // Lists of the standard mailboxes are never used: one into mailbox 1 would
    // move a message into the mailbox being filtered, one into "Pending
    // Messages" would queue received mail for sending.
    std::vector<MailboxFilter> filters;
    const int count = static_cast<int>(store.MailBoxes().size());
    for (int n = kFirstUserMailbox; n <= count; ++n) {
        MailboxFilter f{n, store.MailBoxFileName(n), LoadFilterFile(FilterFilePath(store, n))};
        for (int k = 1; k < kFirstUserMailbox && k <= count; ++k)
            if (SameText(f.Stem, store.MailBoxFileName(k)))
                f.Entries.clear();
        std::erase(f.Entries, std::string());
        if (!f.Entries.empty())
            filters.push_back(std::move(f));
    }
    return filters;
}

MailboxFilterPass::MailboxFilterPass(TNMailBox& store) : MailboxFilterPass(store, LoadMailboxFilters(store)) {}

MailboxFilterPass::MailboxFilterPass(TNMailBox& store, std::vector<MailboxFilter> filters)
    : store_(store), filters_(std::move(filters))
{
    // Upper-cased once here and each message once below, not at every test.
    for (auto& f : filters_)
        for (auto& entry : f.Entries)
            entry = AsciiUpperCase(entry);
}

std::int32_t MailboxFilterPass::Destination(const TNMailBox::StoredMessage& message) const
{
    const TMailboxIndexRecord& r = message.Values;
    const std::string indexText = AsciiUpperCase(r.From + " " + r.To + " " + r.Subject);
    const std::vector<std::string> lines = UpperLines(message.Text);
    for (const auto& f : filters_)
        for (const auto& entry : f.Entries)
            if (UpperMatches(entry, indexText, lines))
                return f.Mailbox;
    return 0;
}

int MailboxFilterPass::Run(const std::function<void()>& idle, const std::function<bool()>& stop)
{
    const MessageRows storeOrder{[this] { return store_.MailBoxMessageCount(1); },
                                 [](std::int32_t row) { return row + 1; }};
    return Run(storeOrder, idle, stop);
}

int MailboxFilterPass::Run(const MessageRows& rows, const std::function<void()>& idle,
                           const std::function<bool()>& stop)
{
    while (Step(rows)) {
        if (idle)
            idle();
        if (stop && stop())
            break;
    }
    return moved_;
}

bool MailboxFilterPass::Step(const MessageRows& rows)
{
    if (filters_.empty())
        return false;
    const std::int32_t count = rows.Count();
    if (expected_ >= 0 && (count != expected_ || !LastKeptAt(rows, row_ - 1)))
        row_ = Resynchronised(rows);
    if (row_ >= count)
        return false;
    const std::int32_t n = rows.MessageAt(row_);
    if (n < 1 || n > store_.MailBoxMessageCount(1))
        return false;
    const TNMailBox::StoredMessage message = store_.ReadMessageOf(1, n);
    last_ = message.Values;
    if (const std::int32_t dest = Destination(message)) {
        store_.MoveMessagesBetween(1, {n}, dest);
        ++moved_;
        expected_ = count - 1;
    } else {
        kept_.push_back(ValuesOf(message.Values));
        ++row_;
        expected_ = count;
    }
    return true;
}

std::optional<MailboxFilterPass::IndexValues> MailboxFilterPass::ValuesAt(const MessageRows& rows,
                                                                          std::int32_t row) const
{
    const std::int32_t n = rows.MessageAt(row);
    if (n < 1 || n > store_.MailBoxMessageCount(1))
        return std::nullopt;
    return ValuesOf(store_.MessageValuesOf(1, n));
}

bool MailboxFilterPass::LastKeptAt(const MessageRows& rows, std::int32_t row) const
{
    if (kept_.empty())
        return row == -1;
    if (row < 0 || row >= rows.Count())
        return false;
    return ValuesAt(rows, row) == kept_.back();
}

std::int32_t MailboxFilterPass::Resynchronised(const MessageRows& rows) const
{
    // Mailbox 1 changed under the pass: walk past the kept messages still there.
    const std::int32_t count = rows.Count();
    std::int32_t row = 0;
    for (const auto& values : kept_) {
        if (row >= count)
            break;
        const auto at = ValuesAt(rows, row);
        if (!at)
            break;
        if (*at == values)
            ++row;
    }
    return row;
}
