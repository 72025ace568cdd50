// The filter run on its timer over a real store in a scratch folder, with a
// host that answers as the main window does.
#include "client/core/FilterRun.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "ScratchMailboxes.h"
#include "support/ScratchEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

class FilterRunCoreTest : public ScratchEnvironment, public FilterRunHost {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        OpenScratchMailboxes(box, Folder(),
                             {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages",
                              "work=Work", "home=Home", "bills=Bills"});
    }
    std::string Folder() const { return ProgramDir() + "mailbox/"; }
    void Receive(const std::string& subject, const std::string& body = "text")
    {
        TNMailBox::StoredMessage m;
        m.Values.From = "a@b.c";
        m.Values.To = "me@x.org";
        m.Values.Subject = subject;
        m.Values.Flag = 'U';
        m.Text = {"From: a@b.c", "Subject: " + subject, "", body};
        box.AppendMessageTo(1, m);
    }
    Strings Subjects(int n) const
    {
        Strings s;
        for (int k = 1; k <= box.MailBoxMessageCount(n); ++k)
            s.push_back(box.MessageValuesOf(n, k).Subject);
        return s;
    }
    void Filters(const std::string& stem, const std::string& text) { WriteFile(Folder() + stem + ".fil", text); }
    // Mailbox 1 as its list shows it: the newest message on top.
    MessageRows NewestFirst()
    {
        return {[this] { return box.MailBoxMessageCount(1); },
                [this](std::int32_t row) { return box.MailBoxMessageCount(1) - row; }};
    }
    // One message a step unless told: the order of steps and host calls shows message by message.
    std::unique_ptr<FilterRun> MakeRun(MailboxFilterPass::StepTime stepTime = {},
                                       std::int64_t stepMoveBytes = MailboxFilterPass::kStepMoveBytes)
    {
        auto run = std::make_unique<FilterRun>(box, LoadMailboxFilters(box), NewestFirst(), *this, stepTime,
                                               stepMoveBytes);
        run->OnFinished = [this](const RunOutcome& o) { outcomes.push_back(o); };
        return run;
    }
    // Runs events until the run has ended (a generous bound, no timing asserted).
    bool RunUntilFinished()
    {
        const QDeadlineTimer limit(60000);
        while (outcomes.empty() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // More turns of the loop: a run that ended takes no further step.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return !outcomes.empty();
    }

    void BetweenMessages(int taken, int moved) override
    {
        between.push_back({taken, moved});
        if (onBetween)
            onBetween(taken);
    }

    TNMailBox box;
    std::vector<RunOutcome> outcomes;
    std::vector<std::pair<int, int>> between;
    std::function<void(int taken)> onBetween;
};

} // namespace

TEST_F(FilterRunCoreTest, ARunMovesEachMatchToTheFirstMatchingMailboxNewestFirstAndLeavesTheSelection)
{
    Filters("work", "invoice\r\n");
    Filters("home", "party\r\n");
    Filters("bills", "INVOICE\r\ngas\r\n");
    for (const char* s : {"Invoice 1", "keep", "party", "gas bill", "invoice 2", "Party 2"})
        Receive(s);
    box.SetCurrentMailBoxNumber(1);
    box.SetMsg_Number(2);
    // The run goes back to the event loop between messages: what a message's
    // end posts runs before the next message is taken.
    std::vector<int> posted;
    onBetween = [&](int taken) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&, taken] { posted.push_back(taken); }, Qt::QueuedConnection);
        if (taken > 1) {
            EXPECT_EQ(posted.empty() ? 0 : posted.back(), taken - 1);
        }
    };

    const auto run = MakeRun();
    run->Start();
    EXPECT_TRUE(outcomes.empty()) << "nothing is taken before the event loop runs";
    ASSERT_TRUE(RunUntilFinished());

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].Completed) << outcomes[0].Reason;
    EXPECT_EQ(run->Moved(), 5);
    EXPECT_EQ(Subjects(1), Strings{"keep"});
    EXPECT_EQ(Subjects(5), (Strings{"invoice 2", "Invoice 1"}));
    EXPECT_EQ(Subjects(6), (Strings{"Party 2", "party"}));
    EXPECT_EQ(Subjects(7), Strings{"gas bill"});
    EXPECT_EQ(between, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 5}}));
    EXPECT_EQ(box.CurrentMailBoxNumber(), 1);
    EXPECT_EQ(box.Msg_Number(), 2);
    EXPECT_EQ(box.Msg_Subject, "keep");
}

TEST_F(FilterRunCoreTest, AStoppedRunKeepsWhatItMovedAndLosesOrRepeatsNothing)
{
    struct Row {
        const char* name;
        int stopAfter;    // messages taken when the stop comes
        bool fromOutside; // between two steps (queued) rather than from the host's call
    };
    const Row rows[] = {
        {"from-the-host-after-two", 2, false},
        {"between-steps-after-two", 2, true},
        {"before-it-starts", 0, true},
    };
    const Strings all{"move 1", "keep 2", "move 3", "move 4", "move 5", "keep 6"};
    for (const Row& row : rows) {
        for (int n : {1, 5})
            box.EmptyMailBox(n);
        Filters("work", "move\r\n");
        for (const auto& s : all)
            Receive(s);
        outcomes.clear();
        between.clear();
        const auto run = MakeRun();
        onBetween = [&](int taken) {
            if (taken != row.stopAfter)
                return;
            if (row.fromOutside)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&] { run->Stop(); }, Qt::QueuedConnection);
            else
                run->Stop();
        };
        if (row.stopAfter == 0)
            run->Stop();
        run->Start();
        ASSERT_TRUE(RunUntilFinished()) << row.name;
        run->Stop(); // once ended, a stop changes nothing

        ASSERT_EQ(outcomes.size(), 1u) << row.name;
        EXPECT_FALSE(outcomes[0].Completed) << row.name;
        EXPECT_EQ(outcomes[0].Reason, FilterRun::kStopped) << row.name;
        EXPECT_TRUE(outcomes[0].Stopped) << row.name;
        const Strings kept = Subjects(1), moved = Subjects(5);
        EXPECT_EQ(int(moved.size()), run->Moved()) << row.name;
        // Taken: "keep 6", "move 5"; a stop from outside may come after one more.
        if (row.stopAfter > 0 && !row.fromOutside) {
            EXPECT_EQ(moved, Strings{"move 5"}) << row.name;
        }
        if (row.stopAfter == 0) {
            EXPECT_EQ(moved, Strings{}) << row.name;
        } else {
            EXPECT_LT(moved.size(), 4u) << row.name << ": stopped mid-way";
        }
        // Those still in mailbox 1 stand in their order; every message is in one mailbox, once.
        Strings left;
        for (const auto& s : all)
            if (std::find(moved.begin(), moved.end(), s) == moved.end())
                left.push_back(s);
        EXPECT_EQ(kept, left) << row.name;
        Strings both = kept;
        both.insert(both.end(), moved.begin(), moved.end());
        std::sort(both.begin(), both.end());
        Strings expected = all;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(both, expected) << row.name;
        for (const auto& s : moved)
            EXPECT_EQ(s.rfind("move", 0), 0u) << row.name << ": " << s;
    }
}

TEST_F(FilterRunCoreTest, AStoreErrorEndsTheRunWithItsReasonAndTheMessageStays)
{
    Filters("work", "one\r\n");
    Receive("one");
    std::filesystem::remove(Folder() + "work.mbx");
    std::filesystem::create_directory(Folder() + "work.mbx");
    const auto run = MakeRun();
    run->Start();
    ASSERT_TRUE(RunUntilFinished());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].Completed);
    EXPECT_NE(outcomes[0].Reason, "");
    EXPECT_NE(outcomes[0].Reason, FilterRun::kStopped);
    EXPECT_FALSE(outcomes[0].Stopped);
    EXPECT_EQ(Subjects(1), Strings{"one"});
}

TEST_F(FilterRunCoreTest, AStopAfterABatchedStepFindsItsMovesDoneAndTheRestInPlace)
{
    Filters("work", "move\r\n");
    Strings all;
    for (int i = 0; i < 40; ++i) {
        all.push_back("move " + std::to_string(10 + i));
        Receive(all.back());
    }
    // Unbounded in time, the first step ends once its moves reach the bytes
    // of 32 messages (all of one size).
    const auto run = MakeRun(MailboxFilterPass::StepTime::max(), 32 * std::int64_t(box.MessageValuesOf(1, 1).Size));
    onBetween = [&](int) { run->Stop(); };
    run->Start();
    ASSERT_TRUE(RunUntilFinished());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].Reason, FilterRun::kStopped);
    EXPECT_EQ(between, (std::vector<std::pair<int, int>>{{32, 32}}));
    const Strings newestFirst(all.rbegin(), all.rend());
    EXPECT_EQ(Subjects(5), Strings(newestFirst.begin(), newestFirst.begin() + 32));
    EXPECT_EQ(Subjects(1), Strings(all.begin(), all.begin() + 8));
}
