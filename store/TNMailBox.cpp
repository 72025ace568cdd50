#include "store/TNMailBox.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/PosixFile.h"
#include "platform/TextCodec.h"
#include "store/MailboxCompactor.h"
#include "store/MailboxMove.h"
#include "store/MailboxPair.h"
#include "store/MailboxStem.h"
#include "store/MailboxText.h"
#include "store/Settings.h"
#include "store/TMailboxViewerControl.h"
#include "store/TWinRegistry.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>

namespace {
const char kUnreadSection[] = "UnreadMessages";

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Of the numbers it was made with, keeps each the first time it is met.
class FirstTimes {
public:
    explicit FirstTimes(std::vector<std::int32_t> all) : sorted_(std::move(all))
    {
        std::sort(sorted_.begin(), sorted_.end());
        sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
        taken_.assign(sorted_.size(), false);
    }
    // Those of numbers not met before, in their order.
    std::vector<std::int32_t> Keep(const std::vector<std::int32_t>& numbers)
    {
        std::vector<std::int32_t> kept;
        for (const std::int32_t n : numbers) {
            const auto i = std::size_t(std::lower_bound(sorted_.begin(), sorted_.end(), n) - sorted_.begin());
            if (!taken_[i]) {
                taken_[i] = true;
                kept.push_back(n);
            }
        }
        return kept;
    }

private:
    std::vector<std::int32_t> sorted_;
    std::vector<bool> taken_;
};

// The numbers without repeats, in their first order.
std::vector<std::int32_t> Distinct(const std::vector<std::int32_t>& given) { return FirstTimes(given).Keep(given); }

} // namespace

TNMailBox::TNMailBox(QObject* parent) : QObject(parent)
{
    if (iniFile_.empty())
        iniFile_ = BuildSettingsKey();
}

TNMailBox::~TNMailBox()
{
    for (auto& slot : slots_) {
        if (!slot.viewer)
            continue;
        try {
            slot.viewer->MailboxChanged(mcStoreDestroyed, 0);
        } catch (...) {
        }
    }
}

void TNMailBox::SetMailBoxDirectory(const std::string& folder)
{
    if (folder.empty())
        return;
    directory_ = folder.back() == '/' ? folder : folder + "/";
    try {
        MakePrivateFolders(directory_.substr(0, directory_.size() - 1));
    } catch (const EAppError&) {
        // The next file operation reports it.
    }
    std::exception_ptr first;
    for (std::int32_t n = 1; n <= std::int32_t(mailBoxes_.size()); ++n) {
        const std::string stem = MailBoxFileName(n);
        if (FileExists(directory_ + stem + ".mbx"))
            continue;
        try {
            CreateMailBoxFiles(stem);
        } catch (const EAppError&) {
            if (!first)
                first = std::current_exception();
        }
    }
    // A move a crash cut short is finished before anything reads the mailboxes.
    MoveRecordReports.clear();
    for (std::int32_t n = 1; n <= std::int32_t(mailBoxes_.size()); ++n) {
        std::string stem, record;
        try {
            stem = MailBoxFileName(n);
            record = MoveIntentPath(PairOf(stem));
        } catch (const EAppError&) {
            continue; // a stem that names no files holds no record either
        }
        const std::string title = "\"" + MailBoxTitle(n) + "\"";
        const std::string what = "The record of a move out of the mailbox " + title + ", \"" + record + "\",";
        try {
            bool notARecord = false;
            FinishMoveOf(stem, &notARecord);
            if (notARecord)
                MoveRecordReports.push_back(what +
                                            " is damaged or not one of this program's, so that move could not be "
                                            "finished. The file has been removed. Its messages stay in " +
                                            title + "; a copy of some may also be in the mailbox they went to.");
        } catch (const EAppError& e) {
            // The record stays; the next move out of that mailbox tries it again first.
            MoveRecordReports.push_back(what + " could not be finished: " + e.what() +
                                        "\rIt is left as it is. A move out of " + title +
                                        " finishes it first, and fails while it cannot.");
        }
    }
    if (first)
        std::rethrow_exception(first);
}

std::string TNMailBox::MailBoxFileName(std::int32_t n) const
{
    if (n < 1 || n > std::int32_t(mailBoxes_.size()))
        throw ERangeError("There is no mailbox number " + std::to_string(n));
    const std::string& line = mailBoxes_[std::size_t(n - 1)];
    return line.substr(0, line.find('='));
}

std::string TNMailBox::MailBoxTitle(std::int32_t n) const
{
    if (n < 1 || n > std::int32_t(mailBoxes_.size()))
        throw ERangeError("There is no mailbox number " + std::to_string(n));
    const std::string& line = mailBoxes_[std::size_t(n - 1)];
    const auto eq = line.find('=');
    return eq == std::string::npos ? std::string()
                                   : CutToCapacity(std::string_view(line).substr(eq + 1), kMaxMailboxTitleBytes);
}

MailboxPair TNMailBox::PairOf(const std::string& stem) const
{
    if (directory_.empty())
        throw EAppError("The mailbox folder is not set");
    CheckMailboxStem(stem);
    return MailboxPair(directory_, stem);
}

MailboxPair TNMailBox::SelectedPair() const { return PairOf(stem_); }

std::string TNMailBox::ListedStem(const std::string& stem) const
{
    for (std::int32_t n = 1; n <= std::int32_t(mailBoxes_.size()); ++n) {
        std::string s = MailBoxFileName(n);
        if (SameText(s, stem))
            return s;
    }
    return {};
}

std::vector<std::string> TNMailBox::ListedStems() const
{
    std::vector<std::string> stems;
    for (std::int32_t n = 1; n <= std::int32_t(mailBoxes_.size()); ++n)
        stems.push_back(MailBoxFileName(n));
    return stems;
}

void TNMailBox::CreateMailBoxFiles(const std::string& stem)
{
    if (directory_.empty())
        return;
    MailboxPair pair = PairOf(stem);
    if (!FileExists(pair.IndexPath())) {
        // A record left by a mailbox of this stem speaks of other messages.
        RemoveMoveIntent(pair);
        pair.WriteEmpty();
    }
}

void TNMailBox::ClearMessageValues()
{
    Msg_From.clear();
    Msg_To.clear();
    Msg_Subject.clear();
    Msg_Date.clear();
    Msg_Part = Msg_Size = Msg_Lines = Msg_AttachStart = Msg_AttachEnd = 0;
    Msg_Flag = ' ';
    msgNumber_ = 0;
}

void TNMailBox::ClearSelection()
{
    number_ = 0;
    stem_.clear();
    image_ = MailboxIndexImage();
    stamp_.reset();
    ClearMessageValues();
}

void TNMailBox::TakeRecord(std::int32_t n, const TMailboxIndexRecord& r)
{
    Msg_From = r.From;
    Msg_To = r.To;
    Msg_Subject = r.Subject;
    Msg_Date = r.Date;
    Msg_Lines = r.Lines;
    Msg_Size = r.Size;
    Msg_Part = r.Part;
    Msg_Flag = r.Flag;
    Msg_AttachStart = r.AttachStart;
    Msg_AttachEnd = r.AttachEnd;
    msgNumber_ = n;
}

void TNMailBox::ReadHeader()
{
    try {
        ReadImage(SelectedPair());
    } catch (...) {
        ClearMessageValues();
        throw;
    }
    TakeFirstRecord();
}

void TNMailBox::ReadImage(const MailboxPair& pair)
{
    stamp_.reset();
    image_ = MailboxIndexImage();
    MailboxPair p = pair;
    // Taken before the read: a change made while reading shows at the next selection.
    const MailboxPair::Stamp stamp = p.TakeStamp();
    image_ = p.ReadIndex();
    stamp_ = stamp;
}

bool TNMailBox::ImageIsCurrent(const MailboxPair& pair) const
{
    return stamp_ && image_.Path() == pair.IndexPath() && pair.TakeStamp() == *stamp_;
}

void TNMailBox::TakeFirstRecord()
{
    if (image_.Count() > 0)
        TakeRecord(1, image_.Record(1));
    else
        ClearMessageValues();
}

void TNMailBox::SetCurrentMailBoxNumber(std::int32_t n)
{
    if (n == 0)
        return;
    if (n < 0 || n > std::int32_t(mailBoxes_.size())) {
        ClearSelection();
        throw ERangeError("There is no mailbox number " + std::to_string(n));
    }
    const std::string stem = MailBoxFileName(n);
    if (!IsValidMailboxStem(stem)) {
        ClearSelection();
        CheckMailboxStem(stem);
    }
    const bool same = stamp_ && n == number_ && stem == stem_ && !directory_.empty() && ImageIsCurrent(PairOf(stem));
    number_ = n;
    stem_ = stem;
    if (same)
        TakeFirstRecord();
    else
        ReadHeader();
}

void TNMailBox::SetCurrentMailBoxName(const std::string& stem)
{
    if (stem.empty())
        return;
    ClearSelection();
    const std::string listed = ListedStem(stem);
    if (listed.empty())
        throw ERangeError("The mailbox '" + stem + "' is not in the list");
    CheckMailboxStem(listed);
    const auto lines = ListedStems();
    number_ = std::int32_t(std::find(lines.begin(), lines.end(), listed) - lines.begin()) + 1;
    stem_ = listed;
    ReadHeader();
}

void TNMailBox::SetMsg_Number(std::int32_t n)
{
    if (n <= 0)
        n = 1;
    if (n > image_.Count())
        return;
    TakeRecord(n, image_.Record(n));
}

void TNMailBox::LoadMessageText()
{
    Msg_Text.clear();
    if (number_ == 0 || msgNumber_ == 0)
        return;
    MailboxPair pair = SelectedPair();
    Msg_Text = LinesOfMailboxText(pair.ReadText(pair.ReadRecord(msgNumber_)));
}

TMailboxIndexRecord TNMailBox::ValuesToAppend() const
{
    TMailboxIndexRecord values;
    values.From = Msg_From;
    values.To = Msg_To;
    values.Subject = Msg_Subject;
    values.Date = Msg_Date;
    values.Part = static_cast<std::int16_t>(Msg_Part);
    values.Lines = static_cast<std::int32_t>(std::min<std::size_t>(Msg_Text.size(), INT32_MAX));
    values.AttachStart = Msg_AttachStart;
    values.AttachEnd = Msg_AttachEnd;
    values.Flag = Msg_Flag;
    return values;
}

void TNMailBox::KeepInStep(const MailboxPair& pair, bool current, const MailboxPair::AppendedMany& a)
{
    // Our own append keeps the image in step; anyone else's change means reading it again.
    if (current && image_.ApplyAppend(a.before, a.records, a.header)) {
        stamp_ = pair.TakeStamp();
    } else if (pair.Stem() == stem_) {
        try {
            ReadImage(pair);
        } catch (const EAppError&) {
            // The append itself is done; the next selection reports it.
        }
    }
}

void TNMailBox::TakeAppended(const MailboxPair& pair, bool current, const MailboxPair::AppendedMany& a)
{
    KeepInStep(pair, current, a);
    // Notices may select another mailbox: the stem is kept here.
    const std::string stem = pair.Stem();
    for (std::int32_t n = a.before.Count + 1; n <= a.after.Count; ++n)
        NotifyViewers(stem, mcMessageAdded, n);
}

void TNMailBox::AppendText(MailboxPair& pair, const MailboxPair::NewText& text)
{
    const bool current = pair.Stem() == stem_ && ImageIsCurrent(pair);
    const auto a = pair.AppendTexts({text});
    if (!a.refused.empty())
        throw ERangeError(a.refused);
    TakeAppended(pair, current, a);
}

void TNMailBox::AppendMessage()
{
    if (number_ == 0 || directory_.empty() || Msg_Text.empty())
        return;
    MailboxPair pair = SelectedPair();
    AppendText(pair, {ValuesToAppend(), MailboxTextOf(Msg_Text)});
}

void TNMailBox::AppendMessageToGroup()
{
    if (number_ == 0 || directory_.empty() || Msg_Text.empty())
        return;
    HoldInGroup(stem_, {ValuesToAppend(), MailboxTextOf(Msg_Text)});
}

void TNMailBox::HoldInGroup(const std::string& stem, MailboxPair::NewText t)
{
    if (!held_.empty() && heldStem_ != stem)
        CommitHeld();
    MailboxPair pair = PairOf(stem);
    // Read once a group, not once a message: the commit checks the limits
    // again against the files as they are then.
    if (held_.empty())
        heldHeader_ = pair.ReadHeader();
    pair.CheckRoom(heldHeader_, std::int32_t(held_.size()), heldBytes_, std::int64_t(t.text.size()));
    heldStem_ = stem;
    heldBytes_ += std::int64_t(t.text.size());
    held_.push_back(std::move(t));
    // Large texts are not all kept: past the limit the group is written at once.
    if (heldBytes_ >= kMaxHeldAppendBytes)
        CommitHeld();
}

void TNMailBox::CommitHeld()
{
    if (held_.empty())
        return;
    // Taken out first: a failed commit drops the group, whose messages the
    // caller has not recorded and so fetches again.
    const std::vector<MailboxPair::NewText> texts = std::move(held_);
    held_.clear();
    heldBytes_ = 0;
    if (BeforeHeldCommit)
        BeforeHeldCommit();
    MailboxPair pair = PairOf(heldStem_);
    const bool current = heldStem_ == stem_ && ImageIsCurrent(pair);
    const auto a = pair.AppendTexts(texts);
    TakeAppended(pair, current, a);
    if (!a.refused.empty())
        throw ERangeError(a.refused);
}

void TNMailBox::SetMessageFlag(char flag)
{
    if (number_ == 0 || msgNumber_ == 0)
        return;
    const std::int32_t n = msgNumber_;
    const std::int32_t expect = n <= image_.Count() ? image_.Record(n).Offset : -1;
    MailboxPair pair = SelectedPair();
    const bool current = ImageIsCurrent(pair);
    pair.WriteFlag(n, flag, expect);
    Msg_Flag = flag;
    image_.ApplyFlag(n, flag);
    if (current)
        stamp_ = pair.TakeStamp();
    else
        stamp_.reset();
    NotifyViewers(stem_, mcFlagChanged, n);
}

void TNMailBox::RemoveSelected(std::int32_t n, bool blankIsUnread)
{
    MailboxPair pair = SelectedPair();
    const std::int32_t expect = n >= 1 && n <= image_.Count() ? image_.Record(n).Offset : -1;
    RemoveRecordOf(pair, n, expect, blankIsUnread);
}

void TNMailBox::RemoveRecordOf(MailboxPair& pair, std::int32_t n, std::int32_t expect, bool blankIsUnread)
{
    auto removed = pair.RemoveRecord(n, expect);
    // Notices may select another mailbox: the stem is kept here.
    const std::string stem = pair.Stem();
    const bool selected = stem == stem_;
    if (!removed.done) {
        if (selected)
            ReadImage(pair);
        return;
    }
    // The removal read the index afresh and wrote it whole.
    if (selected) {
        image_ = std::move(removed.index);
        stamp_ = pair.TakeStamp();
    }
    const char flag = blankIsUnread ? UnreadIfBlank(removed.record.Flag) : removed.record.Flag;
    if (flag == 'U')
        DecUnreadCount(stem);
    NotifyViewers(stem, mcMessageDeleted, n);
}

void TNMailBox::DeleteMessage()
{
    if (number_ == 0)
        return;
    RemoveSelected(msgNumber_, false);
}

std::string TNMailBox::DestinationStem(const std::string& destStem) const
{
    const std::string listed = ListedStem(destStem);
    const std::string fileStem = listed.empty() ? destStem : listed;
    CheckMailboxStem(fileStem);
    if (SameText(fileStem, stem_))
        throw EAppError("The message is already in the mailbox '" + stem_ + "'");
    return fileStem;
}

void TNMailBox::MoveMessage(const std::string& destStem)
{
    if (number_ == 0 || msgNumber_ == 0 || image_.Count() == 0)
        return;
    MoveMessages({msgNumber_}, destStem);
}

void TNMailBox::MoveMessages(const std::vector<std::int32_t>& given, const std::string& destStem)
{
    if (number_ == 0 || given.empty() || image_.Count() == 0)
        return;
    const std::vector<std::int32_t> numbers = Distinct(given);
    const std::string fileStem = DestinationStem(destStem);
    Msg_Text.clear();
    if (FinishMoveOf(stem_))
        throw ERangeError("The mailbox '" + stem_ + "' has changed since the messages were selected");

    MoveGroup group{PairOf(fileStem), destStem, numbers, {}};
    group.records.reserve(numbers.size());
    MailboxPair source = SelectedPair();
    if (ImageIsCurrent(source)) {
        // The files are as the store last saw them: the records are those of its copy.
        for (const std::int32_t n : numbers) {
            if (n < 1 || n > image_.Count())
                throw ERangeError("The mailbox '" + stem_ + "' has no message " + std::to_string(n));
            group.records.push_back(image_.Record(n));
        }
    } else {
        const MailboxPair::Reader reader(source);
        for (const std::int32_t n : numbers) {
            group.records.push_back(reader.Record(n));
            if (n <= image_.Count() && image_.Record(n).Offset != group.records.back().Offset)
                throw ERangeError("Message " + std::to_string(n) + " of the mailbox '" + stem_ +
                                  "' has changed since it was selected");
        }
    }
    MoveRecords(source, {std::move(group)}, [this](std::int32_t n) {
        if (n == msgNumber_)
            Msg_Flag = UnreadIfBlank(Msg_Flag);
    });
}

void TNMailBox::MoveRecords(MailboxPair& source, const std::vector<MoveGroup>& groups,
                            const std::function<void(std::int32_t)>& moved)
{
    // Notices below may select another mailbox: the source is kept here.
    const std::string stem = source.Stem();
    MoveIntent intent;
    for (const MoveGroup& g : groups) {
        MoveIntent::Group ig{g.dest.Stem(), MailboxPair(g.dest).ReadHeader().Count, {}};
        ig.Entries.reserve(g.numbers.size());
        for (std::size_t i = 0; i < g.numbers.size(); ++i)
            ig.Entries.push_back({g.numbers[i], g.records[i].Offset, g.records[i].Size});
        intent.Groups.push_back(std::move(ig));
    }
    // Recorded first: from here on a crash leaves a move the next open finishes.
    WriteMoveIntent(source, intent);

    std::vector<MailboxPair::Target> targets;
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> added; // each destination's new numbers
    std::vector<std::pair<std::string, std::int32_t>> unread;             // each destination's unread messages
    std::string refused;
    std::exception_ptr failed;
    for (const MoveGroup& g : groups) {
        std::vector<TMailboxIndexRecord> copies = g.records;
        for (auto& r : copies)
            r.Flag = UnreadIfBlank(r.Flag);
        MailboxPair dest = g.dest;
        try {
            const bool destCurrent = dest.Stem() == stem_ && ImageIsCurrent(dest);
            const auto appended = dest.AppendCopies(copies, source);
            KeepInStep(dest, destCurrent, appended);
            if (refused.empty())
                refused = appended.refused;
            auto& numbers = added.emplace_back(g.noticeStem, std::vector<std::int32_t>()).second;
            std::int32_t u = 0;
            for (std::int32_t c = appended.before.Count + 1; c <= appended.after.Count; ++c) {
                const std::size_t i = numbers.size();
                numbers.push_back(c);
                targets.push_back({g.numbers[i], g.records[i].Offset});
                if (copies[i].Flag == 'U')
                    ++u;
                if (moved)
                    moved(g.numbers[i]);
            }
            unread.emplace_back(g.noticeStem, u);
        } catch (...) {
            // The copies committed before stay moved; the ones after are not tried.
            failed = std::current_exception();
            break;
        }
    }
    const auto tellAdded = [&] {
        for (const auto& [noticeStem, numbers] : added)
            for (const std::int32_t c : numbers)
                NotifyViewers(noticeStem, mcMessageAdded, c);
    };
    std::vector<std::int32_t> gone;
    if (!targets.empty()) {
        const bool current = stem == stem_ && ImageIsCurrent(source);
        try {
            auto removed = source.RemoveRecords(targets, current ? &image_ : nullptr);
            if (stem == stem_) {
                image_ = std::move(removed.index);
                stamp_ = source.TakeStamp();
            }
        } catch (...) {
            // The rewrite took the image's bytes: it is read again.
            if (current) {
                try {
                    ReadImage(source);
                } catch (...) {
                    image_ = MailboxIndexImage();
                    stamp_.reset();
                }
            }
            // The copies are in place and the record stays: the next move out
            // of this mailbox, or the next start, finishes it.
            tellAdded();
            throw;
        }
        for (const MailboxPair::Target& t : targets)
            gone.push_back(t.n);
        std::sort(gone.begin(), gone.end());
    }
    RemoveMoveIntent(source);
    try {
        MoveUnreadCounts(stem, std::move(unread));
    } catch (...) {
        if (!failed)
            failed = std::current_exception();
    }
    NotifyRemoved(stem, gone);
    tellAdded();
    if (failed)
        std::rethrow_exception(failed);
    if (!refused.empty())
        throw ERangeError(refused);
}

bool TNMailBox::FinishMoveOf(const std::string& stem, bool* notARecord)
{
    MailboxPair source = PairOf(stem);
    if (!HasMoveIntent(source))
        return false;
    const std::optional<FinishedMove> done = FinishMove(source);
    if (done && notARecord)
        *notARecord = done->NotARecord;
    if (!done || done->Removed.empty())
        return false;
    if (stem == stem_) {
        image_ = done->Index;
        stamp_ = source.TakeStamp();
    }
    std::vector<std::pair<std::string, std::int32_t>> unread;
    for (const FinishedMove::Group& g : done->Groups)
        unread.emplace_back(g.Stem, g.Unread);
    MoveUnreadCounts(stem, std::move(unread));
    NotifyRemoved(stem, done->Removed);
    return true;
}

class TNMailBox::KeptSelection {
public:
    explicit KeptSelection(TNMailBox& box)
        : box_(box), number_(box.number_), msgNumber_(box.msgNumber_), stem_(box.stem_), text_(box.Msg_Text),
          from_(box.Msg_From), to_(box.Msg_To), subject_(box.Msg_Subject), date_(box.Msg_Date), lines_(box.Msg_Lines),
          size_(box.Msg_Size), part_(box.Msg_Part), attachStart_(box.Msg_AttachStart), attachEnd_(box.Msg_AttachEnd),
          flag_(box.Msg_Flag)
    {
    }
    ~KeptSelection()
    {
        TNMailBox& b = box_;
        // A list that selected its own mailbox from a notice left another image behind.
        bool inStep = false;
        try {
            inStep = !stem_.empty() && b.stem_ == stem_ && b.ImageIsCurrent(b.PairOf(stem_));
        } catch (...) {
        }
        b.number_ = number_;
        b.msgNumber_ = msgNumber_;
        b.stem_ = std::move(stem_);
        b.Msg_Text = std::move(text_);
        b.Msg_From = std::move(from_);
        b.Msg_To = std::move(to_);
        b.Msg_Subject = std::move(subject_);
        b.Msg_Date = std::move(date_);
        b.Msg_Lines = lines_;
        b.Msg_Size = size_;
        b.Msg_Part = part_;
        b.Msg_AttachStart = attachStart_;
        b.Msg_AttachEnd = attachEnd_;
        b.Msg_Flag = flag_;
        if (inStep)
            return;
        b.image_ = MailboxIndexImage();
        b.stamp_.reset();
        if (b.stem_.empty())
            return;
        try {
            b.ReadImage(b.PairOf(b.stem_));
        } catch (...) {
            // The next selection reads it again and reports it.
        }
    }
    KeptSelection(const KeptSelection&) = delete;
    KeptSelection& operator=(const KeptSelection&) = delete;

private:
    TNMailBox& box_;
    std::int32_t number_, msgNumber_;
    std::string stem_;
    std::vector<std::string> text_;
    std::string from_, to_, subject_, date_;
    std::int32_t lines_, size_, part_, attachStart_, attachEnd_;
    char flag_;
};

TMailboxIndexRecord TNMailBox::MessageValuesOf(std::int32_t n, std::int32_t k) const
{
    return PairOf(MailBoxFileName(n)).ReadRecord(k);
}

TNMailBox::StoredMessage TNMailBox::ReadMessageOf(std::int32_t n, std::int32_t k) const
{
    MailboxPair pair = PairOf(MailBoxFileName(n));
    StoredMessage m{pair.ReadRecord(k), {}};
    m.Text = LinesOfMailboxText(pair.ReadText(m.Values));
    return m;
}

MailboxPair::Reader TNMailBox::ReaderOf(std::int32_t n) const
{
    return MailboxPair::Reader(PairOf(MailBoxFileName(n)));
}

void TNMailBox::AppendMessageTo(std::int32_t n, const StoredMessage& message)
{
    if (directory_.empty() || message.Text.empty())
        return;
    KeptSelection kept(*this);
    MailboxPair pair = PairOf(MailBoxFileName(n));
    AppendText(pair, NewTextOf(message.Values, message.Text));
}

MailboxPair::NewText TNMailBox::NewTextOf(const TMailboxIndexRecord& values, const std::vector<std::string>& lines)
{
    MailboxPair::NewText t{values, MailboxTextOf(lines)};
    t.values.Lines = static_cast<std::int32_t>(std::min<std::size_t>(lines.size(), INT32_MAX));
    return t;
}

void TNMailBox::AppendMessageToGroupOf(std::int32_t n, const StoredMessage& message)
{
    AppendMessageToGroupOf(n, message.Values, message.Text);
}

void TNMailBox::AppendMessageToGroupOf(std::int32_t n, const TMailboxIndexRecord& values,
                                       const std::vector<std::string>& lines)
{
    if (directory_.empty() || lines.empty())
        return;
    // Past the byte limit the group is committed here, and its notices told.
    KeptSelection kept(*this);
    HoldInGroup(MailBoxFileName(n), NewTextOf(values, lines));
}

void TNMailBox::DeleteMessageOf(std::int32_t n, std::int32_t k)
{
    KeptSelection kept(*this);
    MailboxPair pair = PairOf(MailBoxFileName(n));
    RemoveRecordOf(pair, k, -1, false);
}

void TNMailBox::CompactMailBoxOf(std::int32_t n)
{
    if (directory_.empty())
        return;
    KeptSelection kept(*this);
    // The compaction tells no list; the kept selection reads its index again when it was this one.
    Compact(MailBoxFileName(n));
}

void TNMailBox::Compact(const std::string& stem)
{
    // A move left half done names texts by where they lie: it is finished before they move.
    FinishMoveOf(stem);
    MailboxCompactor::Compact(directory_, PairOf(stem).Stem(), ListedStems());
}

void TNMailBox::MoveMessagesBetween(std::int32_t from, const std::vector<std::int32_t>& given, std::int32_t to)
{
    MoveMessagesBetween(from, {MoveBatch{given, to}});
}

void TNMailBox::MoveMessagesBetween(std::int32_t from, const std::vector<MoveBatch>& batches)
{
    KeptSelection kept(*this);
    const std::string sourceStem = MailBoxFileName(from);
    CheckMailboxStem(sourceStem);
    std::vector<MoveGroup> groups;
    std::vector<std::int32_t> all;
    for (const MoveBatch& b : batches) {
        const std::string destStem = MailBoxFileName(b.To);
        CheckMailboxStem(destStem);
        if (SameText(sourceStem, destStem))
            throw EAppError("The message is already in the mailbox '" + sourceStem + "'");
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [&](const MoveGroup& g) { return SameText(g.noticeStem, destStem); });
        if (same == groups.end())
            same = groups.insert(groups.end(), MoveGroup{PairOf(destStem), destStem, {}, {}});
        same->numbers.insert(same->numbers.end(), b.Numbers.begin(), b.Numbers.end());
        all.insert(all.end(), b.Numbers.begin(), b.Numbers.end());
    }
    // A number moves with the first batch that holds it.
    FirstTimes first(std::move(all));
    for (MoveGroup& g : groups)
        g.numbers = first.Keep(g.numbers);
    std::erase_if(groups, [](const MoveGroup& g) { return g.numbers.empty(); });
    if (groups.empty())
        return;
    if (FinishMoveOf(sourceStem))
        throw ERangeError("The mailbox '" + sourceStem + "' has changed since the messages were chosen");
    MailboxPair source = PairOf(sourceStem);
    {
        // One open for all the records, not one a message.
        const MailboxPair::Reader reader(source);
        for (MoveGroup& g : groups) {
            g.records.reserve(g.numbers.size());
            for (const std::int32_t n : g.numbers)
                g.records.push_back(reader.Record(n));
        }
    }
    MoveRecords(source, groups, {});
}

std::int32_t TNMailBox::MailBoxTrashSize(std::int32_t n) const
{
    return PairOf(MailBoxFileName(n)).ReadHeader().TrashSize;
}

std::int32_t TNMailBox::MailBoxMessageCount(std::int32_t n) const
{
    return PairOf(MailBoxFileName(n)).ReadHeader().Count;
}

void TNMailBox::EmptyMailBox(std::int32_t n)
{
    if (directory_.empty())
        return;
    const std::string stem = MailBoxFileName(n);
    MailboxPair pair = PairOf(stem);
    // Its messages go, and with them what a move left half done.
    RemoveMoveIntent(pair);
    pair.WriteEmpty();
    if (n == number_)
        ReadHeader();
    NotifyViewers(stem, mcMailboxEmptied, 0);
    if (!iniFile_.empty())
        TWinRegistry(iniFile_).WriteInteger(kUnreadSection, stem, 0);
}

void TNMailBox::CompactMailBox()
{
    if (directory_.empty() || number_ == 0)
        return;
    try {
        Compact(stem_);
    } catch (...) {
        try {
            ReadHeader();
        } catch (...) {
        }
        throw;
    }
    ReadHeader();
}

void TNMailBox::SyncMailBox(std::int32_t n)
{
    const std::string stem = MailBoxFileName(n);
    // The commit's own append flushes both files.
    if (!held_.empty() && heldStem_ == stem) {
        KeptSelection kept(*this);
        CommitHeld();
    } else
        PairOf(stem).Sync();
}

bool TNMailBox::HasNoUnreadCount(const std::string& stem) const
{
    return iniFile_.empty() || stem == "m1" || stem == "m2" || stem == "m3" || stem == MailboxPair::kCompactionStem;
}

void TNMailBox::IncUnreadCount(const std::string& stem) { IncUnreadCount(stem, 1); }

void TNMailBox::IncUnreadCount(const std::string& stem, std::int32_t count)
{
    if (count > 0)
        AdjustUnreadCounts({{stem, count}});
}

void TNMailBox::DecUnreadCount(const std::string& stem) { DecUnreadCount(stem, 1); }

void TNMailBox::DecUnreadCount(const std::string& stem, std::int32_t count)
{
    if (count > 0)
        AdjustUnreadCounts({{stem, -count}});
}

void TNMailBox::MoveUnreadCounts(const std::string& from, std::vector<std::pair<std::string, std::int32_t>> into)
{
    std::int32_t gone = 0;
    for (const auto& [stem, count] : into)
        gone += count;
    into.emplace_back(from, -gone);
    AdjustUnreadCounts(into);
}

void TNMailBox::AdjustUnreadCounts(const std::vector<std::pair<std::string, std::int32_t>>& changes)
{
    if (std::none_of(changes.begin(), changes.end(),
                     [this](const auto& c) { return c.second != 0 && !HasNoUnreadCount(c.first); }))
        return;
    TWinRegistry reg(iniFile_);
    reg.BeginUpdate();
    for (const auto& [stem, change] : changes) {
        if (change == 0 || HasNoUnreadCount(stem))
            continue;
        const std::int32_t v = reg.ReadInteger(kUnreadSection, stem, 0);
        if (change > 0 && v < INT32_MAX) {
            const std::int32_t from = std::max(v, 0);
            reg.WriteInteger(kUnreadSection, stem, from > INT32_MAX - change ? INT32_MAX : from + change);
        } else if (change < 0 && v > 0) {
            reg.WriteInteger(kUnreadSection, stem, v > -std::int64_t(change) ? v + change : 0);
        }
    }
    reg.EndUpdate();
}

bool TNMailBox::RegisterViewer(TMailboxViewerControl* viewer, const std::string& stem)
{
    if (!viewer)
        return false;
    for (auto& slot : slots_) {
        if (!slot.viewer) {
            slot.viewer = viewer;
            slot.stem = stem.substr(0, kMaxMailboxStemLength);
            return true;
        }
    }
    return false;
}

void TNMailBox::UnregisterViewer(TMailboxViewerControl* viewer)
{
    for (auto& slot : slots_) {
        if (slot.viewer == viewer && viewer) {
            slot.viewer = nullptr;
            slot.stem.clear();
            return;
        }
    }
}

void TNMailBox::ForEachViewerOf(const std::string& stem, const std::function<void(TMailboxViewerControl&)>& tell)
{
    const std::string cut = stem.substr(0, kMaxMailboxStemLength);
    // A viewer may register, unregister or select from inside its call, so
    // each slot is looked at afresh.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].viewer && slots_[i].stem == cut)
            tell(*slots_[i].viewer);
    }
}

void TNMailBox::NotifyViewers(const std::string& stem, TMailboxChangeKind kind, std::int32_t index)
{
    ForEachViewerOf(stem, [&](TMailboxViewerControl& viewer) { viewer.MailboxChanged(kind, index); });
}

void TNMailBox::NotifyRemoved(const std::string& stem, const std::vector<std::int32_t>& numbers)
{
    if (!numbers.empty())
        ForEachViewerOf(stem, [&](TMailboxViewerControl& viewer) { viewer.MessagesRemoved(numbers); });
}
