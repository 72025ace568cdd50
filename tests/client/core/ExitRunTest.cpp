// The program's exit without a window, over a real store in a scratch folder:
// what it saves, empties and compacts, in which order, one step an event.
#include "client/core/ExitRun.h"
#include "store/TMimeManager.h"
#include "store/TNMailBox.h"
#include "support/ScratchEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

using Strings = std::vector<std::string>;

// The window's side: writes down what it is asked, in order.
class RecordingHost : public ExitHost {
public:
    void SaveOpenWindows() override { Note("windows"); }
    void WriteSettings() override
    {
        Note("settings");
        if (settingsFail)
            throw std::runtime_error("The settings file could not be written");
    }
    void CloseChildren() override { Note("children"); }
    int GaugeValue() override { return gauge; }
    void SetGaugeValue(int value) override
    {
        gauge = value;
        Note("gauge " + std::to_string(value));
        // What the window posts when its gauge changes lands before the next step.
        QTimer::singleShot(0, [this] { Note("repaint"); });
        if (onGauge)
            onGauge(value);
    }
    void ShowStatus(const std::string& text) override { Note("status " + text); }
    std::unique_ptr<TMimeManager> TakeMimeTable() override
    {
        Note("mime");
        auto table = std::make_unique<TMimeManager>(mimeFile);
        std::filesystem::remove(mimeFile); // so the file shows whether the exit wrote it
        return table;
    }

    void Note(const std::string& what) { journal.push_back(what); }

    Strings journal;
    int gauge = 0;
    bool settingsFail = false;
    std::function<void(int)> onGauge;
    std::string mimeFile;
};

class ExitRunTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        std::filesystem::create_directories(Folder());
        box.SetMailBoxDirectory(Folder());
        host.mimeFile = MimeFile();
    }
    // A new exit over the same folder.
    void Again()
    {
        host = RecordingHost();
        host.mimeFile = MimeFile();
        outcome.reset();
        run.reset();
    }
    std::string Folder() const { return ProgramDir() + "mailbox/"; }
    std::string MimeFile() const { return ProgramDir() + "mime.def"; }

    // Lists the mailboxes and makes their files.
    void UseMailboxes(const Strings& lines)
    {
        box.SetMailBoxes(lines);
        for (int n = 1; n <= int(lines.size()); ++n)
            box.EmptyMailBox(n);
    }
    // Mailbox n with a kept message and a deleted one of body bytes.
    void Waste(int n, std::size_t body)
    {
        box.SetCurrentMailBoxNumber(n);
        for (const char* subject : {"deleted", "kept"}) {
            box.Msg_Text = {std::string("Subject: ") + subject, "", std::string(body, 'x')};
            box.Msg_Subject = subject;
            box.Msg_Flag = 'V';
            box.AppendMessage();
        }
        box.SetMsg_Number(1);
        box.DeleteMessage();
    }
    int Messages(int n)
    {
        box.SetCurrentMailBoxNumber(n);
        return box.CurrentMailBoxMessages();
    }
    int Trash(int n) { return box.MailBoxTrashSize(n); }

    // Starts the exit; Finished() then tells whether it has ended.
    void Start(ExitSettings settings)
    {
        run.emplace(box, host, settings);
        run->OnFinished = [this](const RunOutcome& o) {
            EXPECT_FALSE(outcome) << "fired twice";
            outcome = o;
        };
        run->Start();
    }
    bool Finished() const { return outcome.has_value(); }
    // Runs the events until the exit has ended, within a generous bound.
    bool RunToEnd()
    {
        QElapsedTimer clock;
        clock.start();
        while (!Finished() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents(); // what the last step posted
        return Finished();
    }

    TNMailBox box;
    RecordingHost host;
    std::optional<ExitRun> run;
    std::optional<RunOutcome> outcome;
};

const Strings kStandard = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"};
constexpr std::int64_t kLimit = 300;

} // namespace

TEST_F(ExitRunTest, CompactsWhatPassesTheLimitAndEmptiesTheTrashWhenAsked)
{
    for (const bool emptyTrash : {true, false}) {
        SCOPED_TRACE(emptyTrash ? "emptying the trash" : "keeping the trash");
        UseMailboxes(kStandard);
        Waste(1, 1000); // over the limit
        Waste(2, 10);   // under it
        Waste(3, 10);   // the trash
        Again();
        box.SetCurrentMailBoxNumber(2); // a window's
        Start({kLimit, emptyTrash});
        EXPECT_TRUE(host.journal.empty()) << "the exit runs on the event loop, not in Start";
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(outcome->Completed) << outcome->Reason;
        EXPECT_EQ(box.CurrentMailBoxNumber(), 2) << "the compaction keeps the selection";

        EXPECT_EQ(Messages(1), 1);
        EXPECT_EQ(Trash(1), 0);
        EXPECT_EQ(Messages(2), 1);
        EXPECT_GT(Trash(2), 0);
        EXPECT_EQ(Messages(3), emptyTrash ? 0 : 1);
        EXPECT_TRUE(Exists(MimeFile()));
        // Each mailbox a step of its own: what the window posts lands in between.
        EXPECT_EQ(host.journal,
                  (Strings{"windows", "settings", "children", "gauge 25", "repaint", "gauge 50", "repaint", "gauge 75",
                           "repaint", "gauge 100", "repaint", "mime", "gauge 100", "repaint"}));
    }
}

TEST_F(ExitRunTest, AMailboxThatCannotBeCompactedIsSaidAndTheOthersAreStillDone)
{
    UseMailboxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "broken=Broken",
                  "work=Work"});
    Waste(5, 1000);
    Waste(6, 1000);
    WriteFile(Folder() + "broken.idx", "not an index");
    host.gauge = 40; // the gauge starts where the window has it
    Start({kLimit, false});
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(outcome->Completed) << outcome->Reason;
    EXPECT_EQ(Trash(6), 0) << "the mailbox after the broken one is compacted";
    Strings said;
    for (const auto& line : host.journal)
        if (line.rfind("status ", 0) == 0)
            said.push_back(line);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("status Could not compact Broken: ", 0), 0u) << said[0];
    EXPECT_EQ(host.gauge, 100);
    EXPECT_TRUE(Exists(MimeFile()));
}

TEST_F(ExitRunTest, AStopLeavesOutTheCompactionThatIsLeftAndEndsTheExit)
{
    const struct {
        const char* name;
        bool inStep; // from inside a step (a loop of the window's), else between two steps
        int lastCompacted;
    } cases[] = {{"between-steps", false, 1}, {"inside-a-step", true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseMailboxes(kStandard);
        for (int n = 1; n <= 4; ++n)
            Waste(n, 1000);
        Again();
        bool stopReturned = false, finishedAtStop = false;
        host.onGauge = [&](int value) {
            if (c.inStep && value == 50) {
                run->Stop();
                stopReturned = true;
            } else if (!c.inStep && value == 25) {
                QTimer::singleShot(0, [&] {
                    run->Stop();
                    stopReturned = true;
                    finishedAtStop = Finished();
                });
            }
        };
        Start({kLimit, true});
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(stopReturned);
        if (!c.inStep) {
            EXPECT_TRUE(finishedAtStop) << "what is left runs at once, waiting for no further event";
        }
        EXPECT_TRUE(outcome->Completed) << outcome->Reason;
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(Trash(n) == 0, n <= c.lastCompacted || n == 3) << "mailbox " << n;
        EXPECT_TRUE(Exists(MimeFile())) << "the MIME table is still written";
        EXPECT_EQ(host.gauge, 100);
    }
}

TEST_F(ExitRunTest, AnErrorEndsTheExitAtItsStep)
{
    UseMailboxes(kStandard);
    Waste(1, 1000);
    host.settingsFail = true;
    Start({kLimit, true});
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(outcome->Completed);
    EXPECT_EQ(outcome->Reason, "The settings file could not be written");
    EXPECT_EQ(host.journal, (Strings{"windows", "settings"}));
    EXPECT_GT(Trash(1), 0);
}
