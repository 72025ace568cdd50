// The session's dial and hang-up against NetworkManager's stand-in on a
// private bus, without widgets: a dial before a transfer ends in its
// callback (connected, failed, at its limit, stopped, or none made), the
// hang-up's settle ends on its timer, and the choice comes from the settings.
#include "LocalPeers.h"
#include "client/core/DialUpSession.h"
#include "platform/NetworkManagerDialUp.h"
#include "store/TWinRegistry.h"
#include "support/NetworkManagerStandIn.h"
#include "support/ScratchEnvironment.h"

#include <algorithm>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

const char* const kProfiles = R"({"step_ms": 20, "profiles": [
  {"id": "Wired", "type": "802-3-ethernet", "active": true},
  {"id": "Mobile", "type": "gsm", "username": "ann", "password": "pw"},
  {"id": "Office VPN", "type": "vpn", "username": "vic", "outcome": "fail"},
  {"id": "DSL", "type": "pppoe", "outcome": "hang"}]})";

class DialUpSessionStandInTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        standIn = std::make_unique<NetworkManagerStandIn>(Dir());
        ASSERT_TRUE(standIn->Start(kProfiles));
        service = NetworkManagerDialUp::OnSystemBus();
        ASSERT_TRUE(service->Available());
        DialUpSession::HangUpSettleMs = 0;
        session = std::make_unique<DialUpSession>(*service);
        session->DialStatus = [this](const std::string& text, bool error) {
            label.push_back(error ? "red:" + text : text);
        };
        session->StatusPanel = [this](const std::string& text) { panel.push_back(text); };
        session->Message = [this](const std::string& text) { boxes.push_back(text); };
        session->DialWaitStarted = [this] { events.push_back("wait"); };
        session->DialEnded = [this] { events.push_back("wait ended"); };
        ASSERT_EQ(session->FillPhoneBookEntries(), 0);
        ASSERT_EQ(session->Entries, (Strings{"Mobile", "Office VPN", "DSL"}));
        session->Choice.UseRAS = true;
        session->Choice.DialMode = 1; // the transfer's dial waits all the same
    }
    void TearDown() override
    {
        session.reset();
        service.reset();
        standIn.reset();
        DialUpSession::DialWaitLimitMs = 90000;
        DialUpSession::HangUpSettleMs = 1000;
        ScratchEnvironment::TearDown();
    }
    void Select(const std::string& entry)
    {
        const auto at = std::find(session->Entries.begin(), session->Entries.end(), entry);
        ASSERT_NE(at, session->Entries.end());
        session->EntryIndex = int(at - session->Entries.begin());
    }
    // Starts the dial before a transfer; what follows it counts its calls.
    void DialForTransfer()
    {
        session->DialForTransfer([this] {
            ++followed;
            events.push_back("then");
            journalAtThen = standIn->Journal();
        });
    }
    // How often line stands in journal from its line `from` on.
    static int Count(const Strings& journal, const std::string& line, std::size_t from = 0)
    {
        from = std::min(from, journal.size());
        return int(std::count(journal.begin() + std::ptrdiff_t(from), journal.end(), line));
    }

    std::unique_ptr<NetworkManagerStandIn> standIn;
    std::unique_ptr<NetworkManagerDialUp> service;
    std::unique_ptr<DialUpSession> session;
    Strings label, panel, boxes, events, journalAtThen;
    int followed = 0;
};

} // namespace

TEST_F(DialUpSessionStandInTest, TheDialBeforeATransferEndsInItsCallbackHoweverItEnds)
{
    const struct {
        const char* name;
        const char* entry;
        int limitMs;
        bool stop;
        const char* lastText;
        bool upAtThen;
    } cases[] = {
        {"connects", "Mobile", 60000, false, "Connected", true},
        {"fails", "Office VPN", 60000, false, "Error", false},
        {"never-ends-and-meets-its-limit", "DSL", 300, false, "Error", false},
        {"stopped-by-its-wait-window", "DSL", 60000, true, "Error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        label.clear();
        events.clear();
        followed = 0;
        const std::size_t from = standIn->Journal().size();
        DialUpSession::DialWaitLimitMs = c.limitMs;
        Select(c.entry);
        DialForTransfer();
        // Started, not waited for: nothing follows before the dial has ended.
        EXPECT_EQ(followed, 0);
        EXPECT_TRUE(session->Dialing());
        EXPECT_EQ(session->Choice.DialMode, 0);
        if (c.stop) {
            ASSERT_TRUE(RunEventsUntil([&] { return Count(standIn->Journal(), "ActivateConnection DSL", from) > 0; }));
            session->StopDial();
        }
        ASSERT_TRUE(RunEventsUntil([&] { return followed > 0; }));
        EXPECT_EQ(followed, 1);
        EXPECT_EQ(label, (Strings{"Dialing...", c.lastText}));
        EXPECT_EQ(events, (Strings{"wait", "wait ended", "then"}));
        EXPECT_FALSE(session->Dialing());
        EXPECT_EQ(session->DialedByProgram, c.upAtThen);
        const std::string up = std::string("ActivateConnection ") + c.entry;
        EXPECT_EQ(Count(journalAtThen, up, from), 1);
        // A dial that did not connect is dropped before what follows runs.
        if (!c.upAtThen && std::string(c.entry) == "DSL") {
            EXPECT_EQ(Count(journalAtThen, "DeactivateConnection DSL", from), 1);
        }
        EXPECT_TRUE(boxes.empty());
        session->HangUp();
        EXPECT_FALSE(session->DialedByProgram);
        // Nothing of it arrives late: no second call, no further text.
        const Strings shown = label;
        RunEventsUntil([] { return false; }, 200);
        EXPECT_EQ(followed, 1);
        if (!c.upAtThen) {
            EXPECT_EQ(label, shown);
        }
    }
}

TEST_F(DialUpSessionStandInTest, NoDialIsMadeWhenNotInUseOrWhenAConnectionIsUpAndWhatFollowsRunsAtOnce)
{
    session->Choice.UseRAS = false;
    DialForTransfer();
    EXPECT_EQ(followed, 1);
    EXPECT_TRUE(label.empty());
    EXPECT_EQ(session->Choice.DialMode, 1); // no dial: the mode stays as chosen

    // A dial-up connection another program made is used as it is.
    session->Choice.UseRAS = true;
    std::string handle, error;
    ASSERT_TRUE(service->Dial(session->EntryKeys[0], handle, error)) << error;
    ASSERT_TRUE(RunEventsUntil([&] { return session->ActiveConnections() > 0; }));
    DialForTransfer();
    EXPECT_EQ(followed, 2);
    EXPECT_TRUE(session->ConnectionPreExisting);
    EXPECT_FALSE(session->DialedByProgram);
    EXPECT_TRUE(label.empty());
    EXPECT_EQ(Count(standIn->Journal(), "ActivateConnection Mobile"), 1);
}

TEST_F(DialUpSessionStandInTest, TheHangUpSettlesOnATimerAndADialAskedMeanwhileWaitsForIt)
{
    DialUpSession::HangUpSettleMs = 200;
    Select("Mobile");
    DialForTransfer();
    ASSERT_TRUE(RunEventsUntil([&] { return followed == 1; }));
    ASSERT_TRUE(session->DialedByProgram);

    int settled = 0;
    session->HangUp([&] { ++settled; });
    // Hung up at once; the program's connection counts as its own until the line has settled.
    EXPECT_EQ(Count(standIn->Journal(), "DeactivateConnection Mobile"), 1);
    EXPECT_TRUE(session->Settling());
    EXPECT_TRUE(session->DialedByProgram);
    EXPECT_EQ(settled, 0);
    EXPECT_NE(label.back(), "Disconnected");
    session->HangUp([&] { ++settled; }); // a second hang-up meanwhile waits for the same settle
    DialForTransfer();                   // and so does the next dial
    EXPECT_EQ(Count(standIn->Journal(), "ActivateConnection Mobile"), 1);

    ASSERT_TRUE(RunEventsUntil([&] { return followed == 2; }));
    EXPECT_EQ(settled, 2);
    EXPECT_EQ(Count(standIn->Journal(), "DeactivateConnection Mobile"), 1);
    EXPECT_EQ(Count(journalAtThen, "ActivateConnection Mobile"), 2);
    const Strings expected = {"Dialing...", "Connected", "Disconnected", "Dialing...", "Connected"};
    EXPECT_EQ(label, expected);
    EXPECT_TRUE(session->DialedByProgram);

    // The second connection settles as well; with nothing of ours up, done at once and nothing said.
    session->HangUp([&] { ++settled; });
    ASSERT_TRUE(RunEventsUntil([&] { return settled == 3; }));
    session->HangUp([&] { ++settled; });
    EXPECT_EQ(settled, 4);
    EXPECT_EQ(label.back(), "Disconnected");
    EXPECT_EQ(std::count(label.begin(), label.end(), "Disconnected"), 2);
}

TEST_F(DialUpSessionStandInTest, TheChoiceIsReadFromTheSettingsWithTheDefaultsAndWrittenBack)
{
    const std::string key = "Software\\ZvkTest\\DialUp";
    const DialUpChoice none = DialUpChoice::Read(key);
    EXPECT_FALSE(none.UseRAS);
    EXPECT_EQ(none.DialMode, 0);
    EXPECT_EQ(none.EntryIndex, 0);
    EXPECT_EQ(none.EntryName, "");
    {
        TWinRegistry reg(key);
        reg.WriteBool("RAS", "UseRAS", true);
        reg.WriteInteger("RAS", "DialMode", 1);
        reg.WriteInteger("RAS", "PhoneBookEntry", 2);
        reg.WriteString("RAS", "PhoneBookEntryName", "Office VPN");
    }
    const DialUpChoice stored = DialUpChoice::Read(key);
    EXPECT_TRUE(stored.UseRAS);
    EXPECT_EQ(stored.DialMode, 1);
    EXPECT_EQ(stored.EntryIndex, 2);
    EXPECT_EQ(stored.EntryName, "Office VPN");

    // The stored name chooses the entry; what is written back is the selection.
    session->Choice = stored;
    session->EntryIndex = StoredEntryIndex(session->Entries, stored.EntryIndex, stored.EntryName);
    EXPECT_EQ(session->SelectedEntry(), "Office VPN");
    Select("DSL");
    session->Choice.UseRAS = false;
    session->ChoiceToStore().Write(key);
    TWinRegistry reg(key);
    EXPECT_FALSE(reg.ReadBool("RAS", "UseRAS", true));
    EXPECT_EQ(reg.ReadInteger("RAS", "DialMode", -1), 1);
    EXPECT_EQ(reg.ReadInteger("RAS", "PhoneBookEntry", -1), 2);
    EXPECT_EQ(reg.ReadString("RAS", "PhoneBookEntryName", ""), "DSL");
}
