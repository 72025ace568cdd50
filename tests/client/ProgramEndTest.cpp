// The client program itself (offscreen, as a child process) is ended by a
// termination signal in every state it can be in, within seconds, and leaves
// its settings and mailboxes whole.
#include "LocalPeers.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "support/ScratchEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <functional>
#include <memory>

namespace {

// A session end must not wait for a click: the program is gone within this.
constexpr int kEndLimitMs = 4000;
// The splash shows for a second; the start-up is over a little after it.
constexpr int kStartupMs = 1800;

class ProgramEndTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override
    {
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(3000);
        }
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

    void Start()
    {
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(ZVK_CLIENT_BINARY, {});
        ASSERT_TRUE(client.waitForStarted(5000));
    }
    void Wait(int ms) { RunEventsUntil([] { return false; }, ms); }
    // Sends SIGTERM to the program only (never to a process group).
    void Signal()
    {
        const qint64 pid = client.processId();
        if (pid > 0 && client.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    // Sends the signal; true when the program was gone in time.
    bool Terminate()
    {
        Signal();
        if (client.state() != QProcess::NotRunning && !client.waitForFinished(kEndLimitMs))
            return false;
        return client.exitStatus() == QProcess::NormalExit;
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

    QProcess client;
};

const std::string kLogin = R"(["send", "+OK ready\r\n"], ["expect", "USER ann"], ["send", "+OK\r\n"],
    ["expect", "PASS secret"])";

} // namespace

TEST_F(ProgramEndTest, WhileStartingEveryFileStaysAsItWas)
{
    Seed();
    const std::string before = ReadFile(RegistryPath());
    Start();
    Wait(300); // the splash shows
    EXPECT_TRUE(Terminate());
    EXPECT_EQ(ReadFile(RegistryPath()), before);
}

TEST_F(ProgramEndTest, WhileIdleItExitsAsExitDoes)
{
    Seed();
    Start();
    Wait(kStartupMs);
    EXPECT_TRUE(Terminate());
    EXPECT_EQ(Setting("User", "Name"), "Ann");
    EXPECT_NE(Setting("Positions", "MainForm"), ""); // the exit's own writes
}

TEST_F(ProgramEndTest, WithTheSetupDialogOpen)
{
    Start(); // a first start: the setup dialog opens after the splash
    Wait(kStartupMs);
    EXPECT_TRUE(Terminate());
    EXPECT_EQ(Setting("Mailboxes", "m0"), "Messages Received");
}

TEST_F(ProgramEndTest, WhileCheckingTheTransferEndsAsStopEndsIt)
{
    ScriptedServer s("[" + kLogin + R"(, ["send", "+OK\r\n"], ["expect", "UIDL"],
        ["send", "+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n"],
        ["expect", "RETR 1"], ["send", "+OK 22 octets\r\nSubject: one\r\n\r\nfirst\r\n.\r\n"],
        ["expect", "RETR 2"], ["send", "+OK 24 octets\r\nSubject: two\r\n\r\nsec"], ["sleep", 20]])");
    ASSERT_TRUE(s.Started());
    CheckAtStart(s.Port());
    Start();
    Wait(kStartupMs + 500);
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
    Wait(kStartupMs + 500); // "Access Denied Error" waits for a click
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
    Wait(kStartupMs);
    Signal(); // the exit starts compacting
    Wait(30);
    EXPECT_TRUE(Terminate()); // and a second signal comes in the middle of it
    EXPECT_EQ(Received(), 200);
}
