#include "client/core/MailboxFilters.h"

#include "platform/AsciiCase.h"
#include "platform/TextFile.h"
#include "store/TNMailBox.h"

#include <algorithm>
#include <exception>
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

namespace {
std::vector<std::vector<std::string>> EntriesOf(const std::vector<MailboxFilter>& filters)
{
    std::vector<std::vector<std::string>> groups;
    for (const auto& f : filters)
        groups.push_back(f.Entries);
    return groups;
}
} // namespace

MailboxFilterPass::MailboxFilterPass(TNMailBox& store) : MailboxFilterPass(store, LoadMailboxFilters(store)) {}

MailboxFilterPass::MailboxFilterPass(TNMailBox& store, std::vector<MailboxFilter> filters)
    : store_(store), filters_(std::move(filters)), matcher_(EntriesOf(filters_))
{
}

int MailboxFilterPass::Destination(const TMailboxIndexRecord& r, std::string_view text)
{
    indexText_.assign(r.From).append(" ").append(r.To).append(" ").append(r.Subject);
    const int inIndex = matcher_.FirstIn(indexText_);
    // Only a mailbox before the one the index names can still win in the lines.
    if (inIndex == 0)
        return 0;
    const int inLines = matcher_.FirstInLines(text, inIndex);
    return inLines != FilterMatcher::kNone ? inLines : inIndex;
}

int MailboxFilterPass::Run(const std::function<void()>& idle, const std::function<bool()>& stop, StepTime time)
{
    const MessageRows storeOrder{[this] { return store_.MailBoxMessageCount(1); },
                                 [](std::int32_t row) { return row + 1; }};
    return Run(storeOrder, idle, stop, time);
}

int MailboxFilterPass::Run(const MessageRows& rows, const std::function<void()>& idle,
                           const std::function<bool()>& stop, StepTime time)
{
    while (Step(rows, time)) {
        if (idle)
            idle();
        if (stop && stop())
            break;
    }
    return moved_;
}

bool MailboxFilterPass::Step(const MessageRows& rows, StepTime time)
{
    if (filters_.empty())
        return false;
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t count = rows.Count();
    std::vector<std::vector<std::int32_t>> moves(filters_.size());
    std::int32_t keptNow = 0, boxCount = 0;
    int takenNow = 0;
    std::int64_t movedBytes = 0;
    std::exception_ptr failed;
    try {
        // Mailbox 1 opened once for the step; nothing writes to it before the moves below.
        const MailboxPair::Reader box = store_.ReaderOf(1);
        boxCount = box.Count();
        if (resync_ || (expected_ >= 0 && (count != expected_ || !LastKeptAt(box, rows, count, row_ - 1))))
            row_ = Resynchronised(box, rows, count);
        resync_ = false;
        // The rows stay as they are until the moves: the row of each message
        // taken is the one after the last.
        for (std::int32_t row = row_; row < count; ++row) {
            const std::int32_t n = rows.MessageAt(row);
            if (n < 1 || n > box.Count())
                break;
            last_ = box.Record(n);
            const std::string_view text = box.Text(last_, text_);
            ++takenNow;
            const int f = Destination(last_, text);
            if (f != FilterMatcher::kNone) {
                moves[std::size_t(f)].push_back(n);
                movedBytes += last_.Size;
                if (movedBytes >= stepMoveBytes_)
                    break;
            } else {
                kept_.push_back(ValuesOf(last_));
                ++keptNow;
            }
            if (std::chrono::steady_clock::now() - start >= time)
                break;
        }
    } catch (...) {
        failed = std::current_exception();
    }
    taken_ += takenNow;
    // The kept rows of this step follow those before; the moved ones go.
    row_ += keptNow;
    if (failed) {
        // A message that cannot be read ends the pass; what was decided
        // before it is still moved.
        resync_ = true;
        try {
            Commit(moves, boxCount);
        } catch (...) {
        }
        std::rethrow_exception(failed);
    }
    const std::int32_t movedNow = Commit(moves, boxCount);
    expected_ = count - movedNow;
    return takenNow > 0;
}

std::int32_t MailboxFilterPass::Commit(const std::vector<std::vector<std::int32_t>>& moves, std::int32_t count)
{
    std::vector<TNMailBox::MoveBatch> batches;
    std::int32_t movedNow = 0;
    for (std::size_t f = 0; f < moves.size(); ++f) {
        if (!moves[f].empty()) {
            batches.push_back({moves[f], filters_[f].Mailbox});
            movedNow += std::int32_t(moves[f].size());
        }
    }
    if (batches.empty())
        return 0;
    try {
        store_.MoveMessagesBetween(1, batches);
    } catch (...) {
        // Those moved before the failure are moved; the rest stay in
        // mailbox 1, which the next step looks at afresh.
        resync_ = true;
        movedNow = 0;
        try {
            movedNow = count - store_.MailBoxMessageCount(1);
        } catch (...) {
        }
        moved_ += movedNow;
        throw;
    }
    moved_ += movedNow;
    return movedNow;
}

std::optional<MailboxFilterPass::IndexValues> MailboxFilterPass::ValuesAt(
    const MailboxPair::Reader& box, const MessageRows& rows, std::int32_t row) const
{
    const std::int32_t n = rows.MessageAt(row);
    if (n < 1 || n > box.Count())
        return std::nullopt;
    return ValuesOf(box.Record(n));
}

bool MailboxFilterPass::LastKeptAt(const MailboxPair::Reader& box, const MessageRows& rows, std::int32_t count,
                                   std::int32_t row) const
{
    if (kept_.empty())
        return row == -1;
    if (row < 0 || row >= count)
        return false;
    return ValuesAt(box, rows, row) == kept_.back();
}

std::int32_t MailboxFilterPass::Resynchronised(const MailboxPair::Reader& box, const MessageRows& rows,
                                               std::int32_t count) const
{
    // Mailbox 1 changed under the pass: walk past the kept messages still there.
    std::int32_t row = 0;
    for (const auto& values : kept_) {
        if (row >= count)
            break;
        const auto at = ValuesAt(box, rows, row);
        if (!at)
            break;
        if (*at == values)
            ++row;
    }
    return row;
}
