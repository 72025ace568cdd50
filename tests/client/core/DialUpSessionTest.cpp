// The dial-up window's logic against a service in memory: which entry a
// stored choice means, the blocking and the asynchronous dial with their
// texts, and the hang-up of only the program's own connection.
#include "client/core/DialUpSession.h"
#include "support/FakeDialUpService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Runs the session against a service held in memory. The fixture records each label text with its
// thread, plus the panel texts and message boxes, so tests can check what the session shows and
// where.
class DialUpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settle time and the dial limit are static. TearDown puts both back to 90000 and 1000
        // because they outlive a single test.
        DialUpSession::HangUpSettleMs = 0;
        // The service offers two entries, and FillPhoneBookEntries returns 0 once it has read
        // them. With no index chosen, the first dial goes to Mobile, the first entry.
        service.Names = {"Mobile", "Office VPN"};
        session.DialStatus = [this](const std::string& text, bool error) {
            // Error texts are stored with a "red:" prefix, so one list shows both the text and how
            // it was marked.
            label.push_back(error ? "red:" + text : text);
            labelThreads.push_back(QThread::currentThread());
        };
        session.StatusPanel = [this](const std::string& text) { panel.push_back(text); };
        session.Message = [this](const std::string& text) { boxes.push_back(text); };
        ASSERT_EQ(session.FillPhoneBookEntries(), 0);
    }
    void TearDown() override
    {
        DialUpSession::DialWaitLimitMs = 90000;
        DialUpSession::HangUpSettleMs = 1000;
    }
    // The states of an asynchronous dial arrive as queued events.
    void RunEvents()
    {
        // Events are processed in several rounds, so events queued while earlier ones were handled
        // are delivered too.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // A dial, and the events until it has ended; its result.
    int Dial()
    {
        bool ended = false;
        int result = 0;
        // StartDial reports 0 for a dial that started or connected and -1 for one that failed, was
        // stopped or was refused.
        session.StartDial([&](int r) {
            ended = true;
            result = r;
        });
        QElapsedTimer bound;
        bound.start();
        // The wait is bounded at 20 seconds and blocks for up to 50 ms per round, so a callback
        // that never comes fails the test instead of hanging it.
        while (!ended && bound.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(ended);
        return result;
    }

    FakeDialUpService service;
    DialUpSession session{service};
    Strings label, panel, boxes;
    std::vector<QThread*> labelThreads;
};

} // namespace

// States 0, 21 and 0x1003 are given as plain numbers. State 22 has no text and gives an empty
// string. A given error text replaces the state's text.
TEST(DialUpStateText, TableTextsAndTheErrorInPlaceOfTheState)
{
    EXPECT_EQ(RasStateText(0, {}), "Opening port");
    EXPECT_EQ(RasStateText(RasState::ConnectingDevice, {}), "Connecting device");
    EXPECT_EQ(RasStateText(RasState::Authenticated, {}), "Authenticated");
    EXPECT_EQ(RasStateText(21, {}), "Logging on network");
    EXPECT_EQ(RasStateText(0x1003, {}), "Password expired");
    EXPECT_EQ(RasStateText(RasState::Connected, {}), "Connected");
    EXPECT_EQ(RasStateText(RasState::Disconnected, {}), "Disconnected");
    EXPECT_EQ(RasStateText(22, {}), "");
    EXPECT_EQ(RasStateText(RasState::Connected, "The login failed."), "The login failed.");
}

TEST(DialUpStoredEntry, TheStoredNameWinsOverTheIndexSoAnotherEntryIsNeverDialled)
{
    const Strings now = {"New modem", "Mobile", "Office VPN"};
    struct Row {
        const char* name;
        int index;
        const char* stored;
        int expected;
    } rows[] = {
        {"entry-added-before-the-chosen-one", 0, "Mobile", 1},
        {"chosen-entry-removed", 1, "Gone", -1},
        {"older-settings-with-index-only", 2, "", 2},
        {"index-past-the-end", 3, "", -1},
        {"no-choice-yet", -1, "", -1},
    };
    // A stored name found at another index wins over the index. A name that is no longer there
    // gives -1. An empty name falls back to the index when it is in range, and -1 or an index past
    // the end gives -1.
    for (const auto& r : rows)
        EXPECT_EQ(StoredEntryIndex(now, r.index, r.stored), r.expected) << r.name;

    // Two entries of one name: the index tells them apart when it names one of them.
    const Strings shared = {"Mobile", "Office VPN", "Mobile"};
    // When two entries share the stored name, the index is kept if it points at one of them.
    // Otherwise the first entry of that name is chosen.
    const Row sharing[] = {
        {"shared-name-second-chosen", 2, "Mobile", 2},
        {"shared-name-first-chosen", 0, "Mobile", 0},
        {"shared-name-index-names-another-entry", 1, "Mobile", 0},
    };
    for (const auto& r : sharing)
        EXPECT_EQ(StoredEntryIndex(shared, r.index, r.stored), r.expected) << r.name;
}

TEST_F(DialUpSessionTest, BlockingDialWaitsForTheConnectionAndShowsOnlyDialingThenConnected)
{
    EXPECT_EQ(Dial(), 0);
    EXPECT_EQ(label, (Strings{"Dialing...", "Connected"}));
    // The panel shows "Dialing..." twice while the label shows it once. The label in blocking mode
    // leaves out the states in between.
    EXPECT_EQ(panel, (Strings{"Dialing...", "Dialing...", "Connected"}));
    EXPECT_TRUE(session.DialedByProgram);
    // "dial1" is the handle the service gave this first dial.
    EXPECT_EQ(session.RasConnection, "dial1");
    EXPECT_EQ(service.Calls.back(), "Dial Mobile");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialUpSessionTest, BlockingDialThatFailsSaysErrorWithoutABoxAndDropsWhatItStarted)
{
    // Each script step is a state and an optional error text, reported in order.
    service.Script = {{RasState::ConnectingDevice, {}}, {RasState::Disconnected, "The login failed."}};
    EXPECT_EQ(Dial(), -1);
    EXPECT_EQ(label.back(), "Error");
    EXPECT_EQ(panel.back(), "Error");
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(session.DialedByProgram);
    EXPECT_FALSE(session.ConnectionPreExisting);
    // A failed blocking dial hangs up the handle it started and clears it. The label says "Error"
    // rather than the service's text.
    EXPECT_EQ(service.Calls.back(), "HangUp dial1");
    EXPECT_TRUE(session.RasConnection.empty());
}

TEST_F(DialUpSessionTest, BlockingDialThatNeverEndsGivesUpAtItsLimitOrWhenStopped)
{
    // With an empty script no state is ever reported, so only the limit or Stop can end the wait.
    service.Script.clear(); // the service never answers
    DialUpSession::DialWaitLimitMs = 50;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Dial(), -1);
    // Finishing far below 5 seconds shows that the 50 ms limit, not the outer bound, ended the
    // wait.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(label.back(), "Error");
    EXPECT_EQ(service.Calls.back(), "HangUp dial1");

    // A wait the user ends (its Stop) before the limit.
    DialUpSession::DialWaitLimitMs = 60000;
    int result = 0;
    session.StartDial([&](int r) { result = r; });
    EXPECT_TRUE(session.Dialing());
    // StopDial ends the wait at once. The callback has already received -1 before any event loop
    // runs, and the second dial's handle dial2 is hung up.
    session.StopDial();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(session.Dialing());
    EXPECT_EQ(service.Calls.back(), "HangUp dial2");
    EXPECT_FALSE(session.DialedByProgram);
}

TEST_F(DialUpSessionTest, AsynchronousDialReturnsAtOnceAndShowsEveryStateOnTheSessionsThread)
{
    session.Choice.DialMode = 1;
    // The service reports states from another thread, so the session has to bring each state back
    // to its own thread.
    service.ReportFromThread = true;
    service.Script = {{RasState::ConnectingDevice, {}}, {RasState::Authenticated, {}}, {RasState::Connected, {}}};
    // The asynchronous dial returns 0 at once with only "Dialing..." shown. The later states
    // arrive as queued events.
    EXPECT_EQ(Dial(), 0);
    EXPECT_EQ(label, (Strings{"Dialing..."}));
    RunEvents();
    EXPECT_EQ(label, (Strings{"Dialing...", "Connecting device", "Authenticated", "Connected"}));
    EXPECT_EQ(panel.back(), "Connected");
    for (QThread* t : labelThreads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    EXPECT_TRUE(session.DialedByProgram);
}

TEST_F(DialUpSessionTest, AsynchronousDialErrorsAreRedAndARefusedDialIsSaid)
{
    session.Choice.DialMode = 1;
    service.Script = {{RasState::ConnectingDevice, {}}, {RasState::Disconnected, "The login failed."}};
    // The asynchronous dial returns 0 even though it later fails. The failure then shows the
    // service's text marked red, where the blocking dial shows "Error".
    EXPECT_EQ(Dial(), 0);
    RunEvents();
    EXPECT_EQ(label.back(), "red:The login failed.");
    EXPECT_EQ(panel.back(), "The login failed.");

    // A dial the service refuses at the start returns -1 and is reported in a message box.
    service.DialRefusal = "The modem is missing.";
    EXPECT_EQ(Dial(), -1);
    EXPECT_EQ(boxes, (Strings{"Ras dial failed: The modem is missing."}));
    EXPECT_FALSE(session.DialedByProgram);
}

TEST_F(DialUpSessionTest, AConnectionAlreadyUpIsNeitherDialledNorHungUp)
{
    // The active connection is to Office VPN, not the chosen Mobile, yet it still counts as
    // pre-existing.
    service.Active = {{"other", "Office VPN"}};
    EXPECT_EQ(Dial(), 0);
    EXPECT_TRUE(session.ConnectionPreExisting);
    EXPECT_FALSE(session.DialedByProgram);
    session.HangUp();
    for (const auto& call : service.Calls) {
        // rfind with position 0 tests for a prefix, so no dial and no hang-up call may appear at
        // all.
        EXPECT_EQ(call.rfind("Dial ", 0), std::string::npos) << call;
        EXPECT_EQ(call.rfind("HangUp", 0), std::string::npos) << call;
    }
    EXPECT_EQ(service.Active.size(), 1u);
}

TEST_F(DialUpSessionTest, HangUpDropsOnlyTheOwnConnectionAndRetriesAfterAFailure)
{
    ASSERT_EQ(Dial(), 0);
    service.Active.push_back({"other", "Office VPN"});
    // After a failed hang-up the connection still counts as the program's own, so the next HangUp
    // tries again.
    service.HangUpFails = true;
    session.HangUp();
    EXPECT_EQ(boxes, (Strings{"RasHangUp failed."}));
    EXPECT_TRUE(session.DialedByProgram);

    service.HangUpFails = false;
    session.HangUp();
    EXPECT_FALSE(session.DialedByProgram);
    EXPECT_EQ(label.back(), "Disconnected");
    ASSERT_EQ(service.Active.size(), 1u);
    EXPECT_EQ(service.Active[0].Handle, "other");
    // With nothing of the program's own up, HangUp makes no call, so the last call stays "HangUp
    // dial1".
    session.HangUp(); // nothing of ours is up any more
    EXPECT_EQ(service.Calls.back(), "HangUp dial1");

    // The window's Hang-up button: every dial-up connection, whoever made it.
    session.HangUpAll();
    EXPECT_TRUE(service.Active.empty());
    EXPECT_EQ(panel.back(), "Disconnected");
}

TEST_F(DialUpSessionTest, UserNameAndPasswordComeFromAndGoToTheService)
{
    service.Stored["Mobile"] = {"ann", "", false};
    session.Password = "typed";
    session.LoadDialParams();
    EXPECT_EQ(session.UserName, "ann");
    EXPECT_EQ(session.Password, "typed"); // no password returned: the field keeps its text

    session.UserName = "bob";
    session.Password = "pw";
    session.SaveDialParams();
    EXPECT_EQ(service.Stored["Mobile"].UserName, "bob");
    EXPECT_EQ(service.Stored["Mobile"].Password, "pw");

    session.EntryIndex = 1; // nothing stored for it
    session.LoadDialParams();
    EXPECT_EQ(boxes, (Strings{"Error: no such entry"}));
    // "Gone" is known to the session but not to the service, so saving for it fails with a
    // message.
    session.Entries.push_back("Gone");
    session.EntryIndex = 2;
    session.SaveDialParams();
    EXPECT_EQ(boxes.back(), "Failed to save user and password for this entry.");
}

TEST_F(DialUpSessionTest, FailedEnumerationLeavesNoEntryAndNoDial)
{
    // When enumeration fails, the call returns -1 and leaves no entries, and the active connection
    // count is 0.
    service.EnumFails = true;
    EXPECT_EQ(session.FillPhoneBookEntries(), -1);
    EXPECT_TRUE(session.Entries.empty());
    EXPECT_EQ(session.ActiveConnections(), 0);
    service.EnumFails = false;
    // No entry is selected: nothing is dialled, and the status says why, not "Error".
    EXPECT_EQ(Dial(), -1);
    EXPECT_EQ(label, (Strings{"red:No dial-up connection is chosen."}));
    EXPECT_EQ(panel, (Strings{"No dial-up connection is chosen."}));
    // A result other than 0 means the call does not start with "Dial ", so nothing was dialled.
    for (const std::string& call : service.Calls)
        EXPECT_NE(call.rfind("Dial ", 0), 0u) << call;
    EXPECT_FALSE(session.DialedByProgram);
    EXPECT_TRUE(boxes.empty());
}
