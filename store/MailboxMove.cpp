/*
 * Writes, checks and settles the record of a move of messages out of a mailbox, kept beside it as
 * <stem>.mov. The record is plain text: a first line, then per destination a "to" line with the
 * destination's stem, its message count before the move and its number of entries, then one line
 * per moved message with number, offset and size, then "end". FinishMove reads it back and keeps
 * the leading entries whose copies CopiesInPlace finds in the destination with the same text. It
 * removes those messages from the source in one RemoveRecords call and deletes the record. The
 * compactor refuses to run while such a record exists.
 */
#include "store/MailboxMove.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/FileDescriptor.h"
#include "platform/PosixFile.h"
#include "store/MailboxStem.h"
#include "store/StoreLimits.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Parse requires the text to begin with this line followed by a newline.
constexpr std::string_view kFirstLine = "zvk-move 1";
// The scratch name belongs to the folder and is shared by every mailbox in it.
constexpr const char* kScratchName = "temp.mov";

// The widest lines TextOf writes, each with its line end: "to <stem> <count before> <count>"
// and "<number> <offset> <size>", counts of 16 bits and offsets and sizes of 32.
constexpr std::int64_t kDigits16 = 5, kDigits32 = 10;
// kGroupLine counts "to ", the longest stem, two 16-bit counts, their two blanks and the line end.
// kEntryLine is 5 + 1 + 10 + 1 + 10 + 1 = 28 bytes.
constexpr std::int64_t kGroupLine = 3 + std::int64_t(kMaxMailboxStemLength) + 1 + kDigits16 + 1 + kDigits16 + 1;
constexpr std::int64_t kEntryLine = kDigits16 + 1 + kDigits32 + 1 + kDigits32 + 1;
// The largest record has one group per message, each with a single entry. These sit between the
// first line with its newline and the four bytes of "end\n".
static_assert(kMaxMoveRecordBytes == std::int64_t(kFirstLine.size()) + 1 +
                                         std::int64_t(kMaxMailboxMessages) * (kGroupLine + kEntryLine) + 4,
              "the limit follows the record's format");

// The record's text; nullopt when the file is longer than any record, which is not read.
std::optional<std::string> ReadRecordText(const std::string& path)
{
    const FileDescriptor f(path, O_RDONLY);
    // A file over the limit is never read and comes back as nullopt.
    if (f.Size() > kMaxMoveRecordBytes)
        return std::nullopt;
    // One byte more than the size is asked for, so that a file now longer than any record shows up
    // as too long. Reading stops at a zero-length read or once Size() + 1 bytes are in.
    std::string text(std::size_t(f.Size()) + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const std::size_t n = f.ReadAt(text.data() + got, text.size() - got, std::int64_t(got));
        if (n == 0)
            break;
        got += n;
    }
    // It may have grown since its size was taken.
    if (got > std::size_t(kMaxMoveRecordBytes))
        return std::nullopt;
    text.resize(got);
    return text;
}

std::string TextOf(const MoveIntent& intent)
{
    std::string t(kFirstLine);
    t += '\n';
    for (const MoveIntent::Group& g : intent.Groups) {
        // Each group line gives the count of entries that follow it, which is how Parse knows
        // where the group ends.
        t += "to " + g.Stem + " " + std::to_string(g.CountBefore) + " " + std::to_string(g.Entries.size()) + "\n";
        for (const MoveIntent::Entry& e : g.Entries)
            t += std::to_string(e.Number) + " " + std::to_string(e.Offset) + " " + std::to_string(e.Size) + "\n";
    }
    t += "end\n";
    return t;
}

// The lines of a text one by one, each cut into its words.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    // Only lines that end in a newline are returned, so a record cut off mid-line never reaches
    // its "end".
    bool Next(std::vector<std::string_view>& words)
    {
        words.clear();
        const std::size_t nl = text_.find('\n', at_);
        if (nl == std::string_view::npos)
            return false;
        std::string_view line = text_.substr(at_, nl - at_);
        at_ = nl + 1;
        // Words are cut at single blanks. Two blanks in a row give an empty word, which fails
        // every check in Parse.
        while (!line.empty()) {
            const std::size_t space = line.find(' ');
            words.push_back(line.substr(0, space));
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool Number(std::string_view word, std::int32_t& n, std::int32_t least)
{
    // from_chars takes no leading blanks or '+' and reports a value beyond 32 bits as an error.
    // The whole word must be consumed, and the value must be at least least, which rules out
    // negative numbers.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    return ec == std::errc() && end == word.data() + word.size() && n >= least;
}

// The record, or nullopt when the text is not one whole record of ours.
std::optional<MoveIntent> Parse(std::string_view text)
{
    if (text.substr(0, kFirstLine.size() + 1) != std::string(kFirstLine) + "\n")
        return std::nullopt;
    Lines lines(text.substr(kFirstLine.size() + 1));
    std::vector<std::string_view> w;
    MoveIntent intent;
    // Running out of lines before an "end" line gives nullopt. Any text after "end" is ignored.
    while (lines.Next(w)) {
        if (w.size() == 1 && w[0] == "end")
            return intent;
        std::int32_t before = 0, count = 0;
        // Counts are capped at kMaxMailboxMessages before the entry loop runs.
        if (w.size() != 4 || w[0] != "to" || !IsValidMailboxStem(w[1]) || !Number(w[2], before, 0) ||
            !Number(w[3], count, 0) || count > kMaxMailboxMessages)
            return std::nullopt;
        MoveIntent::Group g{std::string(w[1]), before, {}};
        for (std::int32_t i = 0; i < count; ++i) {
            MoveIntent::Entry e;
            // Entry numbers and sizes must be at least 1, and offsets at least 0.
            if (!lines.Next(w) || w.size() != 3 || !Number(w[0], e.Number, 1) || !Number(w[1], e.Offset, 0) ||
                !Number(w[2], e.Size, 1))
                return std::nullopt;
            g.Entries.push_back(e);
        }
        intent.Groups.push_back(std::move(g));
    }
    return std::nullopt;
}

// The flags of the leading messages of g whose copies stand, text for text,
// right after CountBefore in destination. A destination that cannot be read
// vouches for none, so its messages stay in the source.
std::vector<char> CopiesInPlace(const MailboxPair& destination, const MoveIntent::Group& g,
                                const MailboxPair::Reader& from, std::int64_t sourceSize)
{
    std::vector<char> flags;
    std::optional<MailboxPair::Reader> to;
    try {
        // If the destination cannot be opened, no copy is vouched for and nothing moves.
        to.emplace(destination);
    } catch (const EAppError&) {
        return flags;
    }
    std::string copyText, sourceText;
    for (std::size_t i = 0; i < g.Entries.size(); ++i) {
        const MoveIntent::Entry& e = g.Entries[i];
        // Entry i's copy should be destination message CountBefore + 1 + i. With CountBefore 10,
        // entries 0, 1 and 2 are checked against messages 11, 12 and 13.
        const std::int64_t c = std::int64_t(g.CountBefore) + 1 + std::int64_t(i);
        // The scan stops at the first entry that fails, so only an unbroken leading run counts. A
        // source range past sourceSize, a missing or differently sized copy, an unreadable copy or
        // different text each ends the run.
        if (c > to->Count() || std::int64_t(e.Offset) + e.Size > sourceSize)
            break;
        TMailboxIndexRecord copy;
        try {
            copy = to->Record(std::int32_t(c));
            if (copy.Size != e.Size)
                break;
            (void)to->Text(copy, copyText);
        } catch (const EAppError&) {
            break;
        }
        TMailboxIndexRecord original;
        original.Offset = e.Offset;
        original.Size = e.Size;
        (void)from.Text(original, sourceText);
        if (copyText != sourceText)
            break;
        // The copy's flag is returned so that FinishMove can count unread messages among those
        // moved.
        flags.push_back(copy.Flag);
    }
    return flags;
}
} // namespace

std::string MoveIntentPath(const MailboxPair& source) { return source.Folder() + source.Stem() + ".mov"; }

// lstat counts any entry at the path, a symbolic link included.
bool HasMoveIntent(const MailboxPair& source)
{
    struct stat st {};
    return ::lstat(MoveIntentPath(source).c_str(), &st) == 0;
}

void WriteMoveIntent(const MailboxPair& source, const MoveIntent& intent)
{
    // The text goes through the folder's scratch name and then takes the intent path.
    ReplaceThroughScratch(source.Folder() + kScratchName, TextOf(intent), MoveIntentPath(source));
}

// The unlink result is ignored, so removing a record that is not there is not an error.
void RemoveMoveIntent(const MailboxPair& source) { (void)::unlink(MoveIntentPath(source).c_str()); }

std::optional<FinishedMove> FinishMove(MailboxPair& source)
{
    std::optional<std::string> text;
    try {
        // A missing record file means there is no move to finish. Any other read error is passed
        // on.
        text = ReadRecordText(MoveIntentPath(source));
    } catch (const EInOutError& e) {
        if (e.ErrorCode == ENOENT)
            return std::nullopt;
        throw;
    }
    FinishedMove out;
    // A file that is too long, or not a whole record, is marked NotARecord. No messages are
    // removed, and the file is still deleted below.
    const std::optional<MoveIntent> intent = text ? Parse(*text) : std::nullopt;
    out.NotARecord = !intent;
    if (intent) {
        std::vector<MailboxPair::Target> targets;
        {
            // The inner block ends the Reader's life before RemoveRecords rewrites the source.
            const std::int64_t sourceSize = source.ReadHeader().MailboxSize;
            const MailboxPair::Reader from(source);
            // taken is indexed by message number, so an entry listed under two groups is removed
            // only once.
            std::vector<bool> taken(std::size_t(from.Count()) + 1, false);
            for (const MoveIntent::Group& g : intent->Groups) {
                // A group naming the source itself gets no flags, so its entries are never
                // removed.
                FinishedMove::Group done{g.Stem, 0, 0};
                // A destination gone or damaged since vouches for none of its copies.
                const std::vector<char> flags = SameText(g.Stem, source.Stem())
                                                    ? std::vector<char>()
                                                    : CopiesInPlace(MailboxPair(source.Folder(), g.Stem), g, from,
                                                                    sourceSize);
                for (std::size_t i = 0; i < flags.size(); ++i) {
                    const MoveIntent::Entry& e = g.Entries[i];
                    // Already gone when the source's index was rewritten before the crash.
                    if (e.Number > from.Count() || taken[std::size_t(e.Number)])
                        continue;
                    const TMailboxIndexRecord now = from.Record(e.Number);
                    // A source record no longer at the recorded offset and size now holds some
                    // other message, so it is kept.
                    if (now.Offset != e.Offset || now.Size != e.Size)
                        continue;
                    taken[std::size_t(e.Number)] = true;
                    targets.push_back({e.Number, e.Offset});
                    ++done.Moved;
                    // Copies whose flag is 'U' are counted in Unread.
                    if (flags[i] == 'U')
                        ++done.Unread;
                }
                out.Groups.push_back(done);
            }
        }
        if (!targets.empty()) {
            // All targets go in one call, and Removed lists their numbers in ascending order.
            out.Index = source.RemoveRecords(targets).index;
            for (const MailboxPair::Target& t : targets)
                out.Removed.push_back(t.n);
            std::sort(out.Removed.begin(), out.Removed.end());
        }
    }
    // The record is deleted whether or not any message was removed, so a second FinishMove finds
    // nothing to do.
    RemoveMoveIntent(source);
    return out;
}
