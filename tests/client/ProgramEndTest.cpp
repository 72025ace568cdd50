// The client program itself (offscreen, as a child process) is ended by a
// termination signal in every state it can be in, within seconds, and leaves
// its settings and mailboxes whole.
#include "LocalPeers.h"
#include "platform/InstanceLock.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "support/ScratchEnvironment.h"
#include "support/StartedProgram.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace {

// A session end must not wait for a click: the program is gone within this.
constexpr int kEndLimitMs = 4000;

class ProgramEndTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override
    {
        client.reset();
        ScratchEnvironment::TearDown();
    }

    // A configured user; extra writes more before the program starts.
    void Seed(const std::function<void(TWinRegistry&)>& extra = {})
    {
        TWinRegistry reg(BuildSettingsKey());
        reg.WriteString("User", "Name", "Ann");
        reg.WriteString("User", "ID", "ann");
        reg.WriteString("SMTP", "Server", "127.0.0.1");
        reg.WriteString("POP3", "Server", "127.0.0.1");
        std::string stored;
        ScramblePassword("secret", stored);
        reg.WriteString("POP3", "Password", stored);
        reg.WriteBool("MailBox", "MailBoxManagerOpen", false);
        if (extra)
            extra(reg);
    }
    void CheckAtStart(std::uint16_t port)
    {
        Seed([port](TWinRegistry& reg) {
            reg.WriteInteger("POP3", "Port", port);
            reg.WriteBool("Options", "AutoCheckStart", true);
            reg.WriteBool("Options", "DeleteFromHost", false);
        });
    }

    // Starts the client; with holdAt it stops at that point of its start until signalled.
    void Start(const std::string& holdAt = {})
    {
        client = std::make_unique<StartedProgram>(ZVK_CLIENT_BINARY, Reports());
        ASSERT_TRUE(client->Start(holdAt));
    }
    // Waits until the client reported the point or window (see StartedProgram).
    void WaitFor(const std::string& report) { ASSERT_TRUE(client->WaitFor(report)) << report; }
    void Signal() { client->Signal(); }
    // Sends the signal; true when the program was gone in time, ended as Exit ends it.
    bool Terminate() { return client->Terminate(kEndLimitMs); }
    // Where the client and the test's peers report what they reached.
    std::string Reports() const { return Dir() + "reports/"; }

    // The settings file and every file of the program folder with its bytes.
    std::map<std::string, std::string> Files()
    {
        std::map<std::string, std::string> files{{RegistryPath(), ReadFile(RegistryPath())}};
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(ProgramDir(), ec))
            if (e.is_regular_file())
                files[e.path().string()] = ReadFile(e.path().string());
        return files;
    }
    // Each file of before is still there with the same bytes. (Files the start
    // makes where there were none, such as the instance lock and an empty
    // attachment index, hold nothing that was read.)
    void ExpectUnchanged(const std::map<std::string, std::string>& before)
    {
        const auto now = Files();
        for (const auto& [path, bytes] : before) {
            const auto it = now.find(path);
            ASSERT_NE(it, now.end()) << path;
            EXPECT_EQ(it->second, bytes) << path;
        }
    }

    std::string Setting(const char* section, const char* name)
    {
        return TWinRegistry(BuildSettingsKey()).ReadString(section, name, "");
    }
    // Mailbox 1 as the store reads it: its message count.
    int Received()
    {
        TNMailBox box;
        box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
        box.SetMailBoxDirectory(ProgramDir() + "mailbox/");
        box.SetCurrentMailBoxNumber(1);
        return box.CurrentMailBoxMessages();
    }

    std::unique_ptr<StartedProgram> client;
};

const std::string kLogin = R"(["send", "+OK ready\r\n"], ["expect", "USER ann"], ["send", "+OK\r\n"],
    ["expect", "PASS secret"])";

} // namespace

TEST_F(ProgramEndTest, WhileStartingEveryFileStaysAsItWas)
{
    Seed();
    const std::string before = ReadFile(RegistryPath());
    Start();
    WaitFor("shown-Flash");
    EXPECT_TRUE(Terminate());
    EXPECT_EQ(ReadFile(RegistryPath()), before);
}

TEST_F(ProgramEndTest, WhileIdleItExitsAsExitDoes)
{
    Seed();
    Start();
    WaitFor("running"); // the start-up is over
    EXPECT_TRUE(Terminate());
    EXPECT_EQ(Setting("User", "Name"), "Ann");
    EXPECT_NE(Setting("Positions", "MainForm"), ""); // the exit's own writes
}

TEST_F(ProgramEndTest, WithTheSetupDialogOpen)
{
    Start(); // a first start: the setup dialog opens after the splash
    WaitFor("shown-SetupForm");
    EXPECT_TRUE(Terminate());
    EXPECT_EQ(Setting("Mailboxes", "m0"), "Messages Received");
}

TEST_F(ProgramEndTest, WhileCheckingTheTransferEndsAsStopEndsIt)
{
    ScriptedServer s("[" + kLogin + R"(, ["send", "+OK\r\n"], ["expect", "UIDL"],
        ["send", "+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n"],
        ["expect", "RETR 1"], ["send", "+OK 22 octets\r\nSubject: one\r\n\r\nfirst\r\n.\r\n"],
        ["expect", "RETR 2"], ["send", "+OK 24 octets\r\nSubject: two\r\n\r\nsec"],
        ["touch", ")" + Reports() + R"(in-the-second-message"], ["sleep", 20]])");
    ASSERT_TRUE(s.Started());
    CheckAtStart(s.Port());
    Start();
    WaitFor("in-the-second-message");
    EXPECT_TRUE(Terminate());
    EXPECT_EQ(Received(), 1);
    EXPECT_EQ(ReadFile(ProgramDir() + "mailbox/uidl.lst"), "uid-one\r\n");
    EXPECT_EQ(TWinRegistry(BuildSettingsKey()).ReadInteger("UnreadMessages", "m0", 0), 1);
}

TEST_F(ProgramEndTest, WithTheCheckErrorBoxOpen)
{
    ScriptedServer s("[" + kLogin + R"(, ["send", "-ERR wrong password\r\n"], ["expect"], ["send", "+OK\r\n"],
        ["close"]])");
    ASSERT_TRUE(s.Started());
    CheckAtStart(s.Port());
    Start();
    WaitFor("shown-QMessageBox"); // "Access Denied Error" waits for a click
    EXPECT_TRUE(Terminate());
    EXPECT_EQ(Setting("User", "Name"), "Ann");
}

TEST_F(ProgramEndTest, WhileCompactingAtExit)
{
    {
        TNMailBox box;
        box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
        box.SetMailBoxDirectory(ProgramDir() + "mailbox/");
        box.SetCurrentMailBoxNumber(1);
        for (int n = 1; n <= 400; ++n) {
            box.Msg_Text = {"Subject: m" + std::to_string(n), "", std::string(200, 'x')};
            box.Msg_Flag = 'V';
            box.AppendMessage();
        }
        for (int n = 0; n < 200; ++n) {
            box.SetMsg_Number(1);
            box.DeleteMessage();
        }
    }
    Seed([](TWinRegistry& reg) {
        reg.WriteInteger("AdvOptions", "Waste", 0);
        reg.WriteBool("AdvOptions", "SaveOpenWindows", false);
    });
    Start();
    WaitFor("running");
    const std::string idle = ReadFile(RegistryPath());
    Signal(); // the exit saves the settings, then compacts
    ASSERT_TRUE(RunEventsUntil([&] { return ReadFile(RegistryPath()) != idle; }, 60000));
    EXPECT_TRUE(Terminate()); // and a second signal comes in the middle of it
    EXPECT_EQ(Received(), 200);
}

// A signal at any moment of the start, however early, ends the client as
// Exit does: status 0, and nothing is written because nothing was read yet.
class EarlySignalTest : public ProgramEndTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EarlySignalTest, EndsWithStatusZeroAndEveryFileAsItWas)
{
    Seed();
    const auto before = Files();
    Start(GetParam()); // the client waits there until it is signalled
    WaitFor(GetParam());
    EXPECT_TRUE(Terminate());
    ExpectUnchanged(before);
}

INSTANTIATE_TEST_SUITE_P(Points, EarlySignalTest,
    ::testing::Values("start",        // before the application object exists
                      "application",  // before the program folder is locked
                      "window"),      // the main window made, before it is shown and the settings read
    [](const auto& info) { return std::string(info.param); });

TEST_F(ProgramEndTest, WithTheAlreadyRunningBoxOpen)
{
    Seed();
    std::filesystem::create_directories(ProgramDir());
    InstanceLock other(ProgramDir());
    ASSERT_TRUE(other.Acquire());
    const auto before = Files();
    Start();
    WaitFor("shown-QMessageBox"); // "already running" waits for a click
    EXPECT_TRUE(Terminate());
    ExpectUnchanged(before);
}
