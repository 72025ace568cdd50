// A move of many messages recorded before it starts: each state a crash can
// leave is made here step by step, and the next start of a store must leave
// every message in exactly one mailbox.

#include "MailboxTestSupport.h"

#include "platform/AppError.h"
#include "store/MailboxMove.h"
#include "store/MailboxPair.h"
#include "store/StoreLimits.h"

#include <climits>
#include <filesystem>

namespace {
using Strings = std::vector<std::string>;

class MailboxMoveTest : public MailboxTest {
public:
    void SetUp() override
    {
        MailboxTest::SetUp();
        Restart();
    }
    Strings Subjects(std::int32_t n)
    {
        box->SetCurrentMailBoxNumber(n);
        Strings s;
        for (int i = 1; i <= box->CurrentMailBoxMessages(); ++i) {
            box->SetMsg_Number(i);
            s.push_back(box->Msg_Subject);
        }
        return s;
    }
    MailboxPair Pair(const std::string& stem) const { return MailboxPair(Folder(), stem); }
    // The intent of moving source messages numbers to stem, as the store writes it.
    MoveIntent::Group GroupOf(const std::string& stem, const std::vector<std::int32_t>& numbers)
    {
        MailboxPair source = Pair("m0");
        MoveIntent::Group g{stem, Pair(stem).ReadHeader().Count, {}};
        for (const std::int32_t n : numbers) {
            const TMailboxIndexRecord r = source.ReadRecord(n);
            g.Entries.push_back({n, r.Offset, r.Size});
        }
        return g;
    }
    // Commits the copies of the first count entries of g to its mailbox.
    void CommitCopies(const MoveIntent::Group& g, std::size_t count)
    {
        MailboxPair source = Pair("m0"), dest = Pair(g.Stem);
        std::vector<TMailboxIndexRecord> records;
        for (std::size_t i = 0; i < count; ++i)
            records.push_back(source.ReadRecord(g.Entries[i].Number));
        ASSERT_EQ(dest.AppendCopies(records, source).refused, "");
    }
    void RewriteSource(const MoveIntent& intent)
    {
        std::vector<MailboxPair::Target> targets;
        for (const auto& g : intent.Groups)
            for (const auto& e : g.Entries)
                targets.push_back({e.Number, e.Offset});
        Pair("m0").RemoveRecords(targets);
    }
    // A store started afresh on the folder, as after a crash, with a second user mailbox.
    void Restart()
    {
        box = std::make_unique<TNMailBox>();
        box->SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages",
                           "work=Work", "home=Home"});
        box->SetMailBoxDirectory(Folder());
    }
    bool Recorded() const { return Exists(Folder() + "m0.mov"); }
    void WriteRecord(const std::string& bytes) { WriteFile(Folder() + "m0.mov", bytes); }
};

TEST_F(MailboxMoveTest, TheNextStartLeavesEachMessageInOneMailboxWhereverACrashCutTheMove)
{
    // Messages a1..a6 of mailbox 1; a2, a4 are for "work", a5, a6 for "home".
    struct Row {
        const char* name;
        // What the move had done when it was cut.
        std::function<void(MailboxMoveTest&, MoveIntent&)> done;
        Strings source, work, home;
        std::int32_t unreadSource, unreadWork, unreadHome;
    };
    const Strings all{"a1", "a2", "a3", "a4", "a5", "a6"};
    const std::vector<Row> rows{
        {"recorded, no copy yet", [](MailboxMoveTest&, MoveIntent&) {}, all, {}, {}, 6, 0, 0},
        {"the copies in both destinations",
         [](MailboxMoveTest& t, MoveIntent& i) {
             t.CommitCopies(i.Groups[0], 2);
             t.CommitCopies(i.Groups[1], 2);
         },
         {"a1", "a3"},
         {"a2", "a4"},
         {"a5", "a6"},
         2,
         2,
         2},
        {"the copies in the first destination only",
         [](MailboxMoveTest& t, MoveIntent& i) { t.CommitCopies(i.Groups[0], 2); },
         {"a1", "a3", "a5", "a6"},
         {"a2", "a4"},
         {},
         4,
         2,
         0},
        {"part of a destination's copies (a full mailbox took no more)",
         [](MailboxMoveTest& t, MoveIntent& i) { t.CommitCopies(i.Groups[0], 1); },
         {"a1", "a3", "a4", "a5", "a6"},
         {"a2"},
         {},
         5,
         1,
         0},
        {"the copies in, the source rewritten",
         [](MailboxMoveTest& t, MoveIntent& i) {
             t.CommitCopies(i.Groups[0], 2);
             t.CommitCopies(i.Groups[1], 2);
             t.RewriteSource(i);
         },
         // The counts were the move's own to write, after the rewrite.
         {"a1", "a3"},
         {"a2", "a4"},
         {"a5", "a6"},
         6,
         0,
         0},
        {"a destination changed since: its copies no longer follow its old end",
         [](MailboxMoveTest& t, MoveIntent& i) {
             t.CommitCopies(i.Groups[0], 2);
             t.Pair("work").RemoveRecord(2);
         },
         all,
         {"x", "a4"},
         {},
         6,
         0,
         0},
        {"a record that is not a whole one of ours",
         [](MailboxMoveTest& t, MoveIntent&) { t.WriteRecord("zvk-move 1\nto work 1 2\n2 "); },
         all,
         {},
         {},
         6,
         0,
         0},
    };
    for (const Row& row : rows) {
        for (int n : {1, 5, 6})
            box->EmptyMailBox(n);
        for (const auto& s : all)
            Append(1, {"Subject: " + s, "", "text of " + s}, s, 'U');
        // "work" holds one message before the move, so its copies start at 2.
        Append(5, {"x"}, "x", 'V');
        SetUnread("m0", 6);
        SetUnread("work", 0);
        SetUnread("home", 0);
        MoveIntent intent{{GroupOf("work", {2, 4}), GroupOf("home", {5, 6})}};
        WriteMoveIntent(Pair("m0"), intent);
        row.done(*this, intent);

        Restart();
        EXPECT_EQ(Subjects(1), row.source) << row.name;
        Strings work = row.work;
        if (work.empty() || work[0] != "x")
            work.insert(work.begin(), "x");
        EXPECT_EQ(Subjects(5), work) << row.name;
        EXPECT_EQ(Subjects(6), row.home) << row.name;
        EXPECT_EQ(PairProblems(Folder(), "m0"), "") << row.name;
        EXPECT_FALSE(Recorded()) << row.name;
        EXPECT_EQ(Unread("m0"), row.unreadSource) << row.name;
        EXPECT_EQ(Unread("work"), row.unreadWork) << row.name;
        EXPECT_EQ(Unread("home"), row.unreadHome) << row.name;
        for (int k = 1; k <= box->MailBoxMessageCount(6); ++k) {
            const auto m = box->ReadMessageOf(6, k);
            EXPECT_EQ(m.Text.back(), "text of " + m.Values.Subject) << row.name;
        }
    }
}

TEST_F(MailboxMoveTest, AMoveWhoseSourceCannotBeRewrittenIsFinishedBeforeTheNextMoveOrCompaction)
{
    for (const char* s : {"b1", "b2", "b3", "b4"})
        Append(1, {"Subject: " + std::string(s)}, s, 'U');
    // The index's scratch name taken by a folder: the source cannot be rewritten.
    std::filesystem::create_directory(Folder() + "temp.idx");
    box->SetCurrentMailBoxNumber(1);
    EXPECT_THROW(box->MoveMessages({1, 3}, "work"), EAppError);
    EXPECT_TRUE(Recorded());
    EXPECT_EQ(Subjects(5), (Strings{"b1", "b3"}));
    std::filesystem::remove(Folder() + "temp.idx");

    // The next move out of it finishes the first, and refuses numbers chosen before.
    box->SetCurrentMailBoxNumber(1);
    EXPECT_THROW(box->MoveMessages({2}, "work"), ERangeError);
    EXPECT_FALSE(Recorded());
    EXPECT_EQ(Subjects(1), (Strings{"b2", "b4"}));
    EXPECT_EQ(Subjects(5), (Strings{"b1", "b3"}));

    // A compaction finishes one too, before the texts it names move.
    std::filesystem::create_directory(Folder() + "temp.idx");
    box->SetCurrentMailBoxNumber(1);
    EXPECT_THROW(box->MoveMessages({1}, "m2"), EAppError);
    std::filesystem::remove(Folder() + "temp.idx");
    box->CompactMailBoxOf(1);
    EXPECT_FALSE(Recorded());
    EXPECT_EQ(Subjects(1), (Strings{"b4"}));
    EXPECT_EQ(Subjects(3), (Strings{"b2"}));
    EXPECT_EQ(box->MailBoxTrashSize(1), 0);
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
}
TEST_F(MailboxMoveTest, ADestinationThatCannotBeReadKeepsItsMessagesInTheSource)
{
    for (const char* s : {"c1", "c2", "c3"})
        Append(1, {"Subject: " + std::string(s)}, s, 'U');
    MoveIntent intent{{GroupOf("work", {1, 2}), GroupOf("home", {3})}};
    WriteMoveIntent(Pair("m0"), intent);
    CommitCopies(intent.Groups[0], 2);
    CommitCopies(intent.Groups[1], 1);
    // "work" damaged before the next start: its copies cannot be vouched for.
    WriteFile(Folder() + "work.idx", "short");
    Restart();
    EXPECT_FALSE(Recorded());
    EXPECT_EQ(Subjects(1), (Strings{"c1", "c2"}));
    EXPECT_EQ(Subjects(6), (Strings{"c3"}));
    box->SetCurrentMailBoxNumber(1);
    EXPECT_NO_THROW(box->MoveMessages({1}, "home"));
}

TEST_F(MailboxMoveTest, BatchesForSeveralMailboxesGoAsOneMoveAndARepeatedNumberWithTheFirst)
{
    for (const char* s : {"d1", "d2", "d3", "d4", "d5"})
        Append(1, {"Subject: " + std::string(s)}, s, 'U');
    box->MoveMessagesBetween(1, {{{4, 2, 4}, 5}, {{2, 5, 5}, 6}, {{3}, 5}});
    EXPECT_EQ(Subjects(1), (Strings{"d1"}));
    EXPECT_EQ(Subjects(5), (Strings{"d4", "d2", "d3"}));
    EXPECT_EQ(Subjects(6), (Strings{"d5"}));
    EXPECT_FALSE(Recorded());
}

TEST_F(MailboxMoveTest, TheStartTellsOfEveryRecordItCouldNotFinish)
{
    for (const char* s : {"e1", "e2"})
        Append(1, {"Subject: " + std::string(s)}, s, 'U');
    const std::string path = Folder() + "m0.mov";
    const std::string named = "The record of a move out of the mailbox \"Messages Received\", \"" + path + "\",";
    const std::string damaged = named +
                                " is damaged or not one of this program's, so that move could not be finished. The "
                                "file has been removed. Its messages stay in \"Messages Received\"; a copy of some "
                                "may also be in the mailbox they went to.";
    struct Row {
        const char* name;
        std::function<void()> plant;
        std::string told; // the start of the one report
        bool kept;
    };
    const std::vector<Row> rows{
        {"cut short", [&] { WriteRecord("zvk-move 1\nto work 1 2\n2 "); }, damaged, false},
        // Far longer than a record of the largest mailbox: its size alone tells, nothing is read.
        {"longer than any record",
         [&] {
             WriteRecord("zvk-move 1\n");
             std::filesystem::resize_file(path, 1536ll << 20);
         },
         damaged, false},
        {"a whole record with more behind it than a record can hold",
         [&] { WriteRecord("zvk-move 1\nto work 0 1\n1 0 10\nend\n" + std::string(2u << 20, ' ')); }, damaged,
         false},
        {"one that cannot be read", [&] { std::filesystem::create_directory(path); },
         named + " could not be finished: ", true},
    };
    for (const Row& row : rows) {
        row.plant();
        Restart();
        ASSERT_EQ(box->MoveRecordReports.size(), 1u) << row.name;
        EXPECT_EQ(box->MoveRecordReports[0].substr(0, row.told.size()), row.told) << row.name;
        EXPECT_EQ(Exists(path), row.kept) << row.name;
        EXPECT_EQ(Subjects(1), (Strings{"e1", "e2"})) << row.name;
        std::filesystem::remove(path);
    }
    // A record finished, and no record at all, are nothing to tell.
    WriteMoveIntent(Pair("m0"), MoveIntent{{GroupOf("work", {2})}});
    CommitCopies(GroupOf("work", {2}), 1);
    Restart();
    EXPECT_TRUE(box->MoveRecordReports.empty());
    EXPECT_EQ(Subjects(1), (Strings{"e1"}));
    Restart();
    EXPECT_TRUE(box->MoveRecordReports.empty());
}

TEST_F(MailboxMoveTest, TheLongestRecordAMoveCanWriteIsRead)
{
    // Every message of a full mailbox, each for a mailbox of its own, all numbers at their widest.
    MoveIntent intent;
    for (std::int32_t n = 0; n < kMaxMailboxMessages; ++n)
        intent.Groups.push_back({"abcdefgh", kMaxMailboxMessages, {{kMaxMailboxMessages, INT32_MAX, INT32_MAX}}});
    MailboxPair source = Pair("m0");
    WriteMoveIntent(source, intent);
    const std::optional<FinishedMove> done = FinishMove(source);
    ASSERT_TRUE(done.has_value());
    EXPECT_FALSE(done->NotARecord);
    EXPECT_EQ(done->Groups.size(), std::size_t(kMaxMailboxMessages));
}

TEST_F(MailboxMoveTest, TextsOfEverySizeArriveWholeAndInOrder)
{
    // Texts on both sides of the size that is copied in the kernel, and small
    // ones that fill more than one gathered write.
    std::vector<std::size_t> lengths{100, (1u << 20) - 40, 1u << 20, 50, (1u << 20) + 7, 3};
    for (int i = 0; i < 250; ++i)
        lengths.push_back(5000 + std::size_t(i));
    Strings subjects;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        subjects.push_back("t" + std::to_string(i));
        Append(1, {"Subject: " + subjects.back(), "", std::string(lengths[i], char('a' + i % 26))}, subjects.back());
    }
    std::vector<std::int32_t> all;
    for (std::int32_t n = 1; n <= std::int32_t(lengths.size()); ++n)
        all.push_back(n);
    box->MoveMessagesBetween(1, all, 5);
    ASSERT_EQ(box->MailBoxMessageCount(5), std::int32_t(lengths.size()));
    EXPECT_EQ(box->MailBoxMessageCount(1), 0);
    for (std::int32_t k = 1; k <= std::int32_t(lengths.size()); ++k) {
        const auto m = box->ReadMessageOf(5, k);
        const std::size_t i = std::size_t(k - 1);
        EXPECT_EQ(m.Values.Subject, subjects[i]);
        EXPECT_EQ(m.Text, (Strings{"Subject: " + subjects[i], "", std::string(lengths[i], char('a' + i % 26))}))
            << subjects[i];
    }
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
    EXPECT_FALSE(Recorded());
}
} // namespace
