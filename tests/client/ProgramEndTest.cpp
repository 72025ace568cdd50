// The client program itself (offscreen, as a child process) is ended by a
// termination signal in every state it can be in, within seconds, and leaves
// its settings and mailboxes whole.
#include "LocalPeers.h"
#include "platform/InstanceLock.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "support/ChildProcess.h"
#include "support/ScratchEnvironment.h"
#include "support/StartedProgram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

namespace {

// A session end must not wait for a click: the program is gone within this.
// It ends in a second or two; the bound is generous for a loaded machine and
// still below the scripted servers' 20-second silences, so an end that waits
// for the server, a click or forever fails.
constexpr int kEndLimitMs = 15000;

class TrayDesktop;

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
    void Start(const std::string& holdAt = {},
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        client.reset();
        std::filesystem::remove_all(Reports()); // an earlier start's reports
        client = std::make_unique<StartedProgram>(ZVK_CLIENT_BINARY, Reports());
        ASSERT_TRUE(client->Start(holdAt, environment));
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

    void StartOnTheDesktop(const TrayDesktop& desktop);
    void MinimiseUntil(TrayDesktop& desktop, const std::function<bool()>& done);

    std::unique_ptr<StartedProgram> client;
};

// How long the test's desktop may take to act on a request (a loaded
// machine), and how often a request that may have been lost is made again.
constexpr int kDesktopLimitMs = 60000;
constexpr int kAskAgainMs = 2000;

// True once every ms, the first time at once.
class Every {
public:
    explicit Every(int ms) : ms_(ms) {}
    bool Due()
    {
        if (clock_.isValid() && clock_.elapsed() < ms_)
            return false;
        clock_.start();
        return true;
    }

private:
    int ms_;
    QElapsedTimer clock_;
};

// A desktop of the test's own: an X server with a window manager, and a
// notification area (tools/tray_host_standin.py) on a private session bus.
class TrayDesktop {
public:
    explicit TrayDesktop(std::string folder) : folder_(std::move(folder)) {}
    ~TrayDesktop()
    {
        for (QProcess* p : {&host_, &bus_, &wm_, &x_})
            EndProcess(*p);
    }

    // False when a piece did not come up.
    bool Start()
    {
        QElapsedTimer clock;
        clock.start();
        for (QProcess* p : {&x_, &wm_, &bus_, &host_})
            EndWithParent(*p);
        x_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        const std::string display = Line(x_, clock);
        if (display.empty())
            return false;
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", QString::fromStdString(":" + display));
        env_.insert("QT_QPA_PLATFORM", "xcb");
        wm_.setProcessEnvironment(env_);
        wm_.start("openbox", {});
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                   QString::fromStdString("--address=unix:tmpdir=" + folder_)});
        const std::string address = Line(bus_, clock);
        if (address.empty())
            return false;
        env_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(address));
        return StartHost() && wm_.waitForStarted(3000);
    }
    // The notification area ends, and the icons in it with it.
    void EndHost()
    {
        EndProcess(host_);
        std::filesystem::remove(folder_ + "tray-journal.txt");
    }
    // A notification area starts; false when it did not come up.
    bool StartHost()
    {
        QElapsedTimer clock;
        clock.start();
        host_.start("/usr/bin/python3", {ZVK_TRAY_HOST_STANDIN, env_.value("DBUS_SESSION_BUS_ADDRESS"),
                                         QString::fromStdString(folder_ + "tray-journal.txt")});
        return Line(host_, clock) == "ready";
    }
    const QProcessEnvironment& Environment() const { return env_; }
    // For a failure's message: whether the window manager still runs, and what it said.
    std::string WindowManager()
    {
        return std::string(wm_.state() == QProcess::Running ? "running" : "ended") + ": " +
               wm_.readAllStandardError().toStdString() + wm_.readAllStandardOutput().toStdString();
    }

    // A tool run on this desktop; its output, empty when it failed.
    std::string Run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(program, args);
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return {};
        return p.readAllStandardOutput().trimmed().toStdString();
    }
    // The shown top-level windows of process pid.
    std::string Windows(qint64 pid) const
    {
        return Run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    }
    // The shown or minimised top-level windows of process pid (a hidden one is withdrawn).
    std::string ReachableWindows(qint64 pid) const
    {
        std::string reachable;
        const QString all = QString::fromStdString(Run("xdotool", {"search", "--pid", QString::number(pid)}));
        for (const QString& w : all.split('\n', Qt::SkipEmptyParts)) {
            const std::string state = Run("xprop", {"-id", w, "WM_STATE"});
            if (state.find("Normal") != std::string::npos || state.find("Iconic") != std::string::npos)
                reachable += (reachable.empty() ? "" : "\n") + w.toStdString();
        }
        return reachable;
    }
    // The icon registered last in the notification area; empty when none.
    std::string Icon() const
    {
        std::ifstream in(folder_ + "tray-journal.txt");
        std::string icon;
        for (std::string line; std::getline(in, line);)
            icon = line.rfind("item ", 0) == 0 ? line.substr(5) : line.rfind("gone ", 0) == 0 ? std::string() : icon;
        return icon;
    }

private:
    // How long the desktop may take to come up.
    static constexpr int kStartLimitMs = 10000;
    static std::string Line(QProcess& p, QElapsedTimer& clock) { return ReadLineWithin(p, clock, kStartLimitMs); }

    std::string folder_;
    QProcessEnvironment env_;
    QProcess x_, wm_, bus_, host_;
};

const std::string kLogin =
    R"(["send", "+OK ready\r\n"], ["expect", "CAPA"], ["send", "-ERR\r\n"], ["expect", "USER ann"], ["send", "+OK\r\n"],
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
        ["touch", ")" +
                     Reports() + R"(in-the-second-message"], ["sleep", 20]])");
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

// The client with minimise-to-tray on, started on the desktop, once its
// main window is the one window it shows.
void ProgramEndTest::StartOnTheDesktop(const TrayDesktop& desktop)
{
    Seed([](TWinRegistry& reg) { reg.WriteBool("AdvOptions", "MinimizeToTray", true); });
    Start({}, desktop.Environment());
    const qint64 pid = client->Process().processId();
    WaitFor("running");
    // The splash comes and goes while the start-up runs; then the main window is the one left.
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            const std::string shown = desktop.Windows(pid);
            return !shown.empty() && shown.find('\n') == std::string::npos;
        },
        kDesktopLimitMs))
        << "one window, the main window";
}

// The user minimises the client's windows until none is shown and done() holds.
void ProgramEndTest::MinimiseUntil(TrayDesktop& desktop, const std::function<bool()>& done)
{
    const qint64 pid = client->Process().processId();
    // A request the window manager gets before it manages the window is
    // lost, and on a loaded machine the splash may still be the one
    // window in view: what is shown now is asked again until it has gone.
    Every every(kAskAgainMs);
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            const std::string shown = desktop.Windows(pid);
            if (shown.empty() && done())
                return true;
            if (every.Due())
                for (const QString& w : QString::fromStdString(shown).split('\n', Qt::SkipEmptyParts))
                    desktop.Run("xdotool", {"windowminimize", w});
            return false;
        },
        kDesktopLimitMs))
        << "icon \"" << desktop.Icon() << "\", windows " << desktop.Windows(pid) << "; window manager "
        << desktop.WindowManager();
}

TEST_F(ProgramEndTest, HiddenInTheNotificationAreaItEndsBySignalAndByExit)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "dbus-send"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing: tools/install-deps";
    const struct {
        const char* name;
        bool byExit; // the tray menu's Exit, else SIGTERM
    } cases[] = {{"sigterm", false}, {"exit-from-the-tray-menu", true}};
    for (const auto& c : cases) {
        TrayDesktop desktop(Dir());
        ASSERT_TRUE(desktop.Start()) << c.name;
        ASSERT_NO_FATAL_FAILURE(StartOnTheDesktop(desktop)) << c.name;
        ASSERT_NO_FATAL_FAILURE(MinimiseUntil(desktop, [&] { return !desktop.Icon().empty(); }))
            << c.name << ": in the notification area, the window hidden";
        const qint64 pid = client->Process().processId();

        if (c.byExit) {
            // The area asks for the icon's menu, and the user picks its last item, "Exit Zelvik Mail".
            // Keys sent before the menu has the keyboard are lost, so they go again while it is open.
            const auto openMenu = [&] {
                desktop.Run("dbus-send",
                            {"--bus=" + desktop.Environment().value("DBUS_SESSION_BUS_ADDRESS"), "--type=method_call",
                             QString::fromStdString("--dest=" + desktop.Icon()), "/StatusNotifierItem",
                             "org.kde.StatusNotifierItem.ContextMenu", "int32:200", "int32:200"});
            };
            openMenu();
            ASSERT_TRUE(RunEventsUntil([&] { return !desktop.Windows(pid).empty(); }, kDesktopLimitMs)) << c.name;
            QElapsedTimer picked;
            picked.start();
            Every again(kAskAgainMs);
            ASSERT_TRUE(RunEventsUntil(
                [&] {
                    if (client->Process().state() == QProcess::NotRunning)
                        return true;
                    if (again.Due()) {
                        if (desktop.Windows(pid).empty())
                            openMenu();
                        else
                            desktop.Run("xdotool", {"key", "--delay", "100", "Up", "Return"});
                    }
                    return false;
                },
                kDesktopLimitMs))
                << c.name;
            EXPECT_LT(picked.elapsed(), kEndLimitMs) << c.name;
        } else {
            Signal();
            EXPECT_TRUE(client->Process().waitForFinished(kEndLimitMs)) << c.name;
        }
        EXPECT_EQ(client->Process().exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(client->Process().exitCode(), 0) << c.name;
        EXPECT_NE(Setting("Positions", "MainForm"), "") << c.name; // the exit's own writes
        client.reset();
    }
}

// Such an area sends a click as an activation, never a double click.
TEST_F(ProgramEndTest, AClickOnTheIconInTheNotificationAreaBringsTheWindowBack)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "dbus-send"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing: tools/install-deps";
    TrayDesktop desktop(Dir());
    ASSERT_TRUE(desktop.Start());
    ASSERT_NO_FATAL_FAILURE(StartOnTheDesktop(desktop));
    ASSERT_NO_FATAL_FAILURE(MinimiseUntil(desktop, [&] { return !desktop.Icon().empty(); }));
    const qint64 pid = client->Process().processId();
    desktop.Run("dbus-send", {"--bus=" + desktop.Environment().value("DBUS_SESSION_BUS_ADDRESS"), "--type=method_call",
                              QString::fromStdString("--dest=" + desktop.Icon()), "/StatusNotifierItem",
                              "org.kde.StatusNotifierItem.Activate", "int32:200", "int32:200"});
    EXPECT_TRUE(RunEventsUntil([&] { return !desktop.Windows(pid).empty(); }, kDesktopLimitMs))
        << "the main window is shown again";
    EXPECT_TRUE(Terminate());
}

TEST_F(ProgramEndTest, WithoutANotificationAreaTheWindowIsNeverHidden)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing: tools/install-deps";
    const struct {
        const char* name;
        bool endsWhileHidden; // else before the user minimises
    } cases[] = {{"area-ends-while-hidden", true}, {"area-ends-before-minimising", false}};
    for (const auto& c : cases) {
        TrayDesktop desktop(Dir());
        ASSERT_TRUE(desktop.Start()) << c.name;
        ASSERT_NO_FATAL_FAILURE(StartOnTheDesktop(desktop)) << c.name;
        const qint64 pid = client->Process().processId();
        const auto onTheTaskBar = [&] { return !desktop.ReachableWindows(pid).empty(); };
        const auto inTheArea = [&] { return !desktop.Icon().empty(); };
        if (c.endsWhileHidden) {
            ASSERT_NO_FATAL_FAILURE(MinimiseUntil(desktop, inTheArea)) << c.name;
            desktop.EndHost();
            EXPECT_TRUE(RunEventsUntil(onTheTaskBar, kDesktopLimitMs)) << c.name << ": the window comes back";
            // A new area takes the icon when the window is minimised again.
            ASSERT_TRUE(desktop.StartHost()) << c.name;
            EXPECT_NO_FATAL_FAILURE(MinimiseUntil(desktop, inTheArea)) << c.name;
        } else {
            desktop.EndHost();
            ASSERT_NO_FATAL_FAILURE(MinimiseUntil(desktop, onTheTaskBar)) << c.name;
            EXPECT_TRUE(desktop.Icon().empty()) << c.name;
            // A new area takes the icon, and the window hides behind it.
            ASSERT_TRUE(desktop.StartHost()) << c.name;
            EXPECT_TRUE(RunEventsUntil([&] { return inTheArea() && !onTheTaskBar(); }, kDesktopLimitMs))
                << c.name << ": icon \"" << desktop.Icon() << "\", windows " << desktop.ReachableWindows(pid);
        }
        EXPECT_TRUE(Terminate()) << c.name;
        client.reset();
    }
}

TEST_F(ProgramEndTest, WhileAViewWindowOpensForEachOfThousandsOfMessages)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing: tools/install-deps";
    constexpr int kMessages = 3000; // far more windows than open before the signal
    {
        TNMailBox box;
        box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
        box.SetMailBoxDirectory(ProgramDir() + "mailbox/");
        box.SetCurrentMailBoxNumber(1);
        for (int n = 1; n <= kMessages; ++n) {
            box.Msg_Text = {"Subject: m" + std::to_string(n), "", "text"};
            box.Msg_Subject = "m" + std::to_string(n);
            box.Msg_Flag = 'U';
            box.AppendMessage();
        }
    }
    TrayDesktop desktop(Dir());
    ASSERT_TRUE(desktop.Start());
    Seed([](TWinRegistry& reg) {
        reg.WriteBool("AdvOptions", "SaveOpenWindows", true);
        reg.WriteInteger("SavedChildWindows", "NrOfOpenMailboxes", 1);
        reg.WriteInteger("SavedChildWindows", "OpenMBWindow1", 1);
    });
    const auto seeded = Files();
    Start({}, desktop.Environment());
    const qint64 pid = client->Process().processId();
    WaitFor("running");
    // The user selects every message of Messages Received and presses Enter;
    // the first message shown as read says the windows are opening.
    const auto opening = [&] {
        for (const auto& [path, bytes] : Files())
            if (path.find("/mailbox/") != std::string::npos && seeded.count(path) && seeded.at(path) != bytes)
                return true;
        return false;
    };
    Every again(kAskAgainMs);
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            if (opening())
                return true;
            if (again.Due()) {
                const std::string shown = desktop.Windows(pid);
                if (!shown.empty() && shown.find('\n') == std::string::npos) {
                    desktop.Run("xdotool", {"windowactivate", "--sync", QString::fromStdString(shown)});
                    desktop.Run("xdotool", {"key", "--delay", "100", "ctrl+a", "Return"});
                }
            }
            return false;
        },
        kDesktopLimitMs))
        << "no view window opened; window manager " << desktop.WindowManager();
    EXPECT_TRUE(Terminate());
    EXPECT_NE(Setting("Positions", "MainForm"), ""); // the exit's own writes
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
                         ::testing::Values("start",       // before the application object exists
                                           "application", // before the program folder is locked
                                           "window"), // the main window made, before it is shown and the settings read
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
