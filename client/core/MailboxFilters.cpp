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

MailboxFilterPass::IndexValues MailboxFilterPass::ValuesOf(const TNMailBox& store)
{
    return {store.Msg_From, store.Msg_To, store.Msg_Subject, store.Msg_Date, store.Msg_Size, store.Msg_Lines};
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

MailboxFilterPass::MailboxFilterPass(TNMailBox& store) : store_(store)
{
    // Lists of the standard mailboxes are never used: one into mailbox 1 would
    // move a message into the mailbox being filtered, one into "Pending
    // Messages" would queue received mail for sending.
    // Nor is a user mailbox listed under a standard one's stem in other case.
    const int count = static_cast<int>(store_.MailBoxes().size());
    for (int n = kFirstUserMailbox; n <= count; ++n) {
        Filters f{store_.MailBoxFileName(n), LoadFilterFile(FilterFilePath(store_, n))};
        for (int k = 1; k < kFirstUserMailbox && k <= count; ++k)
            if (SameText(f.Stem, store_.MailBoxFileName(k)))
                f.Entries.clear();
        std::erase(f.Entries, std::string());
        // Upper-cased once here and each message once below, not at every test.
        for (auto& entry : f.Entries)
            entry = AsciiUpperCase(entry);
        if (!f.Entries.empty())
            filters_.push_back(std::move(f));
    }
}

std::string MailboxFilterPass::Destination(const std::vector<std::string>& text) const
{
    const std::string indexText = AsciiUpperCase(store_.Msg_From + " " + store_.Msg_To + " " + store_.Msg_Subject);
    const std::vector<std::string> lines = UpperLines(text);
    for (const auto& f : filters_)
        for (const auto& entry : f.Entries)
            if (UpperMatches(entry, indexText, lines))
                return f.Stem;
    return {};
}

int MailboxFilterPass::Run(const std::function<void()>& idle, const std::function<bool()>& stop)
{
    const MessageRows storeOrder{[this] { return store_.CurrentMailBoxMessages(); },
                                 [](std::int32_t row) { return row + 1; }};
    return Run(storeOrder, idle, stop);
}

int MailboxFilterPass::Run(const MessageRows& rows, const std::function<void()>& idle, const std::function<bool()>& stop)
{
    if (filters_.empty())
        return 0;
    // Rows 0 to i - 1 show the messages looked at and kept, in order.
    std::vector<IndexValues> kept;
    std::int32_t i = 0;
    std::int32_t expected = -1;
    int moved = 0;
    for (;;) {
        // Whatever ran meanwhile may have selected another mailbox.
        store_.SetCurrentMailBoxNumber(1);
        const std::int32_t count = rows.Count();
        if (expected >= 0 && (count != expected || !LastKeptAt(rows, kept, i - 1)))
            i = Resynchronised(rows, kept);
        if (i >= count || !SelectRow(rows, i))
            break;
        store_.LoadMessageText();
        const std::string dest = Destination(store_.Msg_Text);
        if (dest.empty()) {
            kept.push_back(ValuesOf(store_));
            ++i;
            expected = count;
        } else {
            store_.MoveMessage(dest);
            ++moved;
            expected = count - 1;
        }
        if (idle)
            idle();
        if (stop && stop())
            break;
    }
    return moved;
}

bool MailboxFilterPass::SelectRow(const MessageRows& rows, std::int32_t row)
{
    const std::int32_t n = rows.MessageAt(row);
    if (n < 1 || n > store_.CurrentMailBoxMessages())
        return false;
    store_.SetMsg_Number(n);
    return true;
}

bool MailboxFilterPass::LastKeptAt(const MessageRows& rows, const std::vector<IndexValues>& kept, std::int32_t row)
{
    if (kept.empty())
        return row == -1;
    if (row < 0 || row >= rows.Count() || !SelectRow(rows, row))
        return false;
    return ValuesOf(store_) == kept.back();
}

std::int32_t MailboxFilterPass::Resynchronised(const MessageRows& rows, const std::vector<IndexValues>& kept)
{
    // Mailbox 1 changed under the pass: walk past the kept messages still there.
    const std::int32_t count = rows.Count();
    std::int32_t row = 0;
    for (const auto& values : kept) {
        if (row >= count || !SelectRow(rows, row))
            break;
        if (ValuesOf(store_) == values)
            ++row;
    }
    return row;
}
