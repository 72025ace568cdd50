// Settings files of 5,000 and of 20,000 sections, alternately, each step in
// a fresh process as at the client's start: the whole load (LoadSettings, then
// the main window's position), a save of every setting (SaveSettings, as at
// exit) and one value written on its own (an unread count), both with the
// file's syncs. The file holds the settings trees of many program folders
// (a client run from several disks and copies), each with the sections the
// client writes, its own tree last. A second shape is one tree whose mailbox
// list is that long. Last, the client binary's own start with such a file.
// $ZVK_BENCH_QUICK picks a tenth of the sizes; $ZVK_BENCH_CLIENT names another
// client binary.
#include "PairedRuns.h"
#include "store/Settings.h"
#include "store/SettingsUtilities.h"
#include "store/TWinRegistry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kStartLimitSeconds = 300;
const char kMailRoot[] = "HKEY_CURRENT_USER\\Software\\Zelvik\\Zelvik Mail";

// REGEDIT4 text in the layout the settings file is written in.
class RegText {
public:
    RegText() { text_ = "REGEDIT4\r\n"; }
    void Key(const std::string& path)
    {
        text_ += "\r\n[" + path + "]\r\n";
        ++keys_;
    }
    void Str(const std::string& name, const std::string& value)
    {
        text_ += Quoted(name) + "=" + Quoted(value) + "\r\n";
    }
    void Num(const std::string& name, std::int32_t value)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<std::uint32_t>(value));
        text_ += Quoted(name) + "=" + buf + "\r\n";
    }
    const std::string& Text() const { return text_; }
    int Keys() const { return keys_; }

private:
    static std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
    std::string text_;
    int keys_ = 0;
};

const char* const kWindows[] = {"MainForm",       "MailBoxManager", "AddressBook",    "OptionsForm",
                                "NewMessageForm", "MessageViewer",  "AdvOptionsForm", "SetupForm"};
constexpr int kSectionsPerTree = 15;

// One program folder's tree as a client in daily use leaves it: mailboxes
// (the standard four first), each with its unread count, its window's place
// and its column widths.
void AppendTree(RegText& reg, const std::string& key, int mailboxes, int seed)
{
    const std::string k = std::string(kMailRoot) + "\\" + key;
    reg.Key(k);
    reg.Key(k + "\\User");
    reg.Str("Name", "Ann Example " + std::to_string(seed));
    reg.Str("ID", "ann" + std::to_string(seed));
    reg.Str("RetAddress", "ann" + std::to_string(seed) + "@example.org");
    reg.Str("Organization", "Example Works");
    reg.Str("TimeZone", "+0100");
    reg.Key(k + "\\SMTP");
    reg.Str("Server", "smtp.example.org");
    reg.Num("Port", 25);
    reg.Key(k + "\\POP3");
    reg.Str("Server", "pop.example.org");
    reg.Num("Port", 110);
    reg.Str("Password", "");
    reg.Key(k + "\\Mailbox");
    reg.Num("LastMailbox", mailboxes - 1);
    reg.Num("LastAttachment", seed % 400);
    reg.Num("MailBoxManagerOpen", 1);
    reg.Num("MailBoxManagerOnTop", 0);
    const auto stem = [](int n) { return n < 4 ? "m" + std::to_string(n) : "u" + std::to_string(n); };
    const auto title = [](int n) {
        static const char* const standard[] = {"Messages Received", "Messages Sent", "Trash Can", "Pending Messages"};
        return n < 4 ? std::string(standard[n]) : "Project folder " + std::to_string(n);
    };
    reg.Key(k + "\\Mailboxes");
    for (int n = 0; n < mailboxes; ++n)
        reg.Str(stem(n), title(n));
    reg.Key(k + "\\Options");
    for (const char* name : {"AutoAddAddress", "FullHeaders", "SaveSent", "AddTextToReply", "UseSignature",
                             "AutoCheckStart", "AutoCheckMail", "DeleteFromHost"})
        reg.Num(name, 0);
    reg.Num("AutoCheckMinutes", 30);
    reg.Str("Browser", "/usr/bin/firefox");
    reg.Str("Recorder", "");
    reg.Key(k + "\\AdvOptions");
    reg.Num("UseFilters", 0);
    reg.Num("Waste", 25);
    for (const char* name : {"SaveOpenWindows", "CheckWhenSending", "UseKillFile", "MinimizeToTray", "EmptyTrashOnExit",
                             "OverrideUIDL", "DeliveryReceipt"})
        reg.Num(name, 0);
    reg.Key(k + "\\MultiPOP");
    for (int a = 1; a <= 5; ++a) {
        const std::string n = std::to_string(a);
        reg.Str("Server" + n, "");
        reg.Str("UserID" + n, "");
        reg.Str("Password" + n, "");
        reg.Num("Port" + n, 110);
        reg.Num("Use" + n, 0);
        reg.Num("DeleteFromHost" + n, 1);
    }
    reg.Key(k + "\\Positions");
    for (const char* w : kWindows)
        reg.Str(w, "0 10 20 300 400");
    for (int n = 0; n < mailboxes; ++n) {
        reg.Str(title(n), "0 40 60 320 480");
        for (const char* c : {"Status", "From", "Date", "Size", "Subject"})
            reg.Num("MessageViewer" + std::string(c) + "Width" + std::to_string(n + 1), 80);
    }
    reg.Key(k + "\\UnreadMessages");
    for (int n = 0; n < mailboxes; ++n)
        if (n == 0 || n >= 4)
            reg.Num(stem(n), n % 7);
    reg.Key(k + "\\SavedChildWindows");
    reg.Num("NrOfOpenMailboxes", 1);
    reg.Num("OpenMBWindow1", 1);
    reg.Key(k + "\\Fonts");
    for (const char* f : {"EditorFont", "MessageViewerFont", "MailboxViewerFont"})
        reg.Str(f, "0|-13|Serif|0|96|10|nnnn");
    reg.Key(k + "\\Colours");
    for (const char* c : {"EditorColour", "MessageViewerColour", "MailboxViewerColour"})
        reg.Num(c, -16777211);
    reg.Key(k + "\\AddressBook");
    reg.Num("ViewOption", 0);
    reg.Num("ViewerSortOrder", 1);
    reg.Num("SelectedTab", 0);
    reg.Key(k + "\\RAS");
    reg.Num("UseRAS", 0);
    reg.Num("DialMode", 0);
    reg.Num("PhoneBookEntry", 0);
}

RegText Ancestors()
{
    RegText reg;
    reg.Key("HKEY_CURRENT_USER");
    reg.Key("HKEY_CURRENT_USER\\Software");
    reg.Key("HKEY_CURRENT_USER\\Software\\Zelvik");
    reg.Key(kMailRoot);
    return reg;
}

const std::string& OwnKey()
{
    static const std::string key = BuildSettingsKey().substr(std::string("Software\\Zelvik\\Zelvik Mail\\").size());
    return key;
}

// About sections sections: the trees of other program folders, then the client's own.
std::string ManyTrees(int sections)
{
    RegText reg = Ancestors();
    const int trees = std::max(1, (sections + kSectionsPerTree / 2) / kSectionsPerTree);
    for (int t = 1; t < trees; ++t)
        AppendTree(reg, "/media/disk" + std::to_string(t) + "/zvkmail/zvkmail.ini", 8, t);
    AppendTree(reg, OwnKey(), 8, 0);
    return reg.Text();
}

// The client's own tree alone, with mailboxes mailboxes.
std::string LongMailboxList(int mailboxes)
{
    RegText reg = Ancestors();
    AppendTree(reg, OwnKey(), mailboxes, 0);
    return reg.Text();
}

struct Shape {
    std::string path; // the settings file that each run starts from
    std::size_t mailboxes = 0;
};

// A fresh copy for every run: a new file, so no reader's cache of an earlier run counts.
void PlaceSettings(const std::string& from, const std::string& to)
{
    fs::remove(to);
    fs::copy_file(from, to);
}

// Runs step in a child process and returns its seconds; negative on failure.
// The child times only step, and leaves without freeing what it read.
double InChild(const std::function<double()>& step)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        double seconds = -1;
        try {
            seconds = step();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "  step failed: %s\n", e.what());
        }
        const bool written = ::write(fds[1], &seconds, sizeof seconds) == sizeof seconds;
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    double seconds = -1;
    if (pid < 0 || ::read(fds[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    ::close(fds[0]);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    return seconds;
}

// The settings part of the client's start.
bool LoadAsAtStart(std::size_t mailboxes)
{
    MailboxList.clear();
    LoadSettings();
    const bool placed = ReadFormPositionValue("MainForm").has_value();
    return SettingsLoaded && placed && MailboxList.size() == mailboxes;
}

double TimeLoad(const Shape& s, const std::string& live)
{
    PlaceSettings(s.path, live);
    return InChild([&] {
        const double start = NowSeconds();
        if (!LoadAsAtStart(s.mailboxes))
            return -1.0;
        return NowSeconds() - start;
    });
}

// What step takes, in a process of its own, once the settings are loaded as at start.
double TimeAfterLoad(const Shape& s, const std::string& live, const std::function<void()>& step)
{
    PlaceSettings(s.path, live);
    return InChild([&] {
        if (!LoadAsAtStart(s.mailboxes))
            return -1.0;
        const double start = NowSeconds();
        step();
        return NowSeconds() - start;
    });
}

double TimeSave(const Shape& s, const std::string& live)
{
    return TimeAfterLoad(s, live, [] { SaveSettings(); });
}

double TimeOneWrite(const Shape& s, const std::string& live)
{
    return TimeAfterLoad(s, live, [] { TWinRegistry(BuildSettingsKey()).WriteInteger("UnreadMessages", "m0", 12); });
}

// The client from its spawn until the files of its last listed mailbox are
// made, which follows the settings read; then it is ended.
double TimeClientStart(const std::string& client, const Shape& s, const std::string& live,
                       const std::string& programDir, const std::string& lastStem)
{
    fs::remove_all(programDir);
    fs::create_directories(programDir + "mailbox");
    fs::permissions(programDir, fs::perms::owner_all);
    fs::permissions(programDir + "mailbox", fs::perms::owner_all);
    PlaceSettings(s.path, live);
    const std::string marker = programDir + "mailbox/" + lastStem + ".mbx";
    char* args[] = {const_cast<char*>(client.c_str()), nullptr};
    const double start = NowSeconds();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args, environ) != 0)
        return -1;
    double started = -1;
    while (NowSeconds() - start < kStartLimitSeconds) {
        if (fs::exists(marker)) {
            started = NowSeconds() - start;
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            break;
        }
        ::usleep(1000);
    }
    if (pid != 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return started;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

int main()
{
    PrintBenchStart("bench_settings", "the same settings file; each step a fresh process with the file's syncs");
    std::string dir = (fs::temp_directory_path() / "zvkbench-settings-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    const std::string live = dir + "config/registry.reg";
    const std::string programDir = dir + "program/";
    fs::create_directories(dir + "config");
    fs::create_directories(dir + "xdg");
    fs::permissions(dir + "config", fs::perms::owner_all);
    fs::permissions(dir + "xdg", fs::perms::owner_all);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZVK_REGISTRY", live.c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", programDir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "xdg").c_str(), 1);
    ::unsetenv("ZVK_PASSWORD_KEY");

    const bool quick = BenchQuick();
    const int small = quick ? 500 : 5000, large = quick ? 2000 : 20000;
    const int pairs = BenchPairs();
    int rc = 0;

    struct Sizes {
        std::string label;
        Shape small, large;
    };
    std::vector<Sizes> shapes;
    {
        Sizes trees{"sections (program folders' trees)", {dir + "trees-small.reg", 8}, {dir + "trees-large.reg", 8}};
        const std::string a = ManyTrees(small), b = ManyTrees(large);
        WriteText(trees.small.path, a);
        WriteText(trees.large.path, b);
        const auto sections = [](const std::string& text) {
            return int(std::count(text.begin(), text.end(), '[')) / (kSectionsPerTree + 1) * kSectionsPerTree;
        };
        std::printf("bench_settings: files of %d and %d sections, %zu and %zu bytes\n", sections(a), sections(b),
                    a.size(), b.size());
        shapes.push_back(trees);
        Sizes list{"mailboxes (one tree)",
                   {dir + "list-small.reg", std::size_t(small)},
                   {dir + "list-large.reg", std::size_t(large)}};
        WriteText(list.small.path, LongMailboxList(small));
        WriteText(list.large.path, LongMailboxList(large));
        shapes.push_back(list);
    }

    struct Step {
        const char* name;
        double (*run)(const Shape&, const std::string&);
    };
    const Step steps[] = {
        {"load as at start", TimeLoad}, {"save of every setting", TimeSave}, {"one value written", TimeOneWrite}};
    for (const Sizes& sh : shapes) {
        for (const Step& step : steps) {
            const PairedFigures f = RunPairs(
                pairs, [&] { return step.run(sh.large, live); }, [&] { return step.run(sh.small, live); });
            PrintPairs("bench_settings: " + std::string(step.name) + ", " + std::to_string(large) + " against " +
                           std::to_string(small) + " " + sh.label,
                       std::to_string(large), std::to_string(small), f);
            if (f.Ours.empty())
                rc = 1;
        }
    }

    const char* other = std::getenv("ZVK_BENCH_CLIENT");
    const std::string client = other && *other ? other : ZVK_CLIENT_BINARY;
    const PairedFigures f = RunPairs(
        pairs, [&] { return TimeClientStart(client, shapes[0].large, live, programDir, "u7"); },
        [&] { return TimeClientStart(client, shapes[0].small, live, programDir, "u7"); });
    PrintPairs("bench_settings: ZvkMail32 start to its mailbox files (1 s of splash included), " +
                   std::to_string(large) + " against " + std::to_string(small) + " sections",
               std::to_string(large), std::to_string(small), f);
    if (f.Ours.empty())
        rc = 1;
    fs::remove_all(dir);
    PrintBenchEnd("bench_settings");
    return rc;
}
