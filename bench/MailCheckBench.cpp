// Whole mail checks of 20 KiB messages from a local Dovecot: the real client
// binary (offscreen, settings seeded, check at start) storing into mailbox 1,
// against Debian's mpop delivering the same messages to an mbox, both as
// whole processes, alternately. The client's start-up (up to the moment its
// mailbox files are in place, splash included) is measured apart and taken
// off its check time. $ZVK_BENCH_QUICK picks a tenth of the sizes;
// $ZVK_BENCH_CLIENT names another client binary.
#include "LocalPeers.h"
#include "MpopBaseline.h"
#include "PairedRuns.h"
#include "SeedMailbox.h"
#include "store/Settings.h"
#include "store/records/TMailboxIndexHeader.h"
#include "store/records/TMailboxIndexRecord.h"
#include "store/TWinRegistry.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kCheckLimitSeconds = 900;

struct Bench {
    std::string dir;    // ends in "/"
    std::string client; // the client binary
    std::uint16_t port = 0;
    std::vector<double> startups, exits;
};

std::string ProgramDir(const Bench& b) { return b.dir + "run/program/"; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int32_t IndexCount(const std::string& idx)
{
    std::ifstream in(idx, std::ios::binary);
    TMailboxIndexRecord::Bytes b{};
    if (!in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size())))
        return -1;
    return TMailboxIndexHeader::Decode(b.data()).Count;
}

void SeedSettings(const Bench& b, const std::string& user)
{
    fs::remove(b.dir + "run/registry.reg");
    TWinRegistry reg(BuildSettingsKey());
    reg.BeginUpdate();
    reg.WriteString("User", "Name", "Alice");
    reg.WriteString("User", "ID", user);
    reg.WriteString("SMTP", "Server", "127.0.0.1");
    reg.WriteString("POP3", "Server", "127.0.0.1");
    reg.WriteInteger("POP3", "Port", b.port);
    std::string stored;
    ScramblePassword("secret", stored);
    reg.WriteString("POP3", "Password", stored);
    reg.WriteBool("Options", "AutoCheckStart", true);
    reg.WriteBool("Options", "DeleteFromHost", false);
}

// One check by the client as a whole process; the check's seconds with its
// start-up taken off, negative on failure.
double RunClient(Bench& b, const std::string& user, int count, const std::string& seedFolder, int seeded)
{
    fs::remove_all(b.dir + "run");
    fs::create_directories(ProgramDir(b) + "mailbox");
    fs::permissions(ProgramDir(b) + "mailbox", fs::perms::owner_all);
    if (!seedFolder.empty()) {
        fs::copy_file(seedFolder + "m0.idx", ProgramDir(b) + "mailbox/m0.idx");
        fs::copy_file(seedFolder + "m0.mbx", ProgramDir(b) + "mailbox/m0.mbx");
    }
    SeedSettings(b, user);
    const std::string idx = ProgramDir(b) + "mailbox/m0.idx";
    char want[32];
    std::snprintf(want, sizeof want, "\"m0\"=dword:%08x", unsigned(count));

    char* args[] = {b.client.data(), nullptr};
    const double start = NowSeconds();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args, environ) != 0)
        return -1;
    double startedUp = 0, done = 0;
    // The last listed mailbox's files are made right before the check starts;
    // the unread count is written when its transfer has ended.
    while (NowSeconds() - start < kCheckLimitSeconds) {
        if (startedUp == 0 && fs::exists(ProgramDir(b) + "mailbox/m3.mbx"))
            startedUp = NowSeconds();
        if (startedUp != 0 && ReadFile(b.dir + "run/registry.reg").find(want) != std::string::npos) {
            done = NowSeconds();
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            break;
        }
        ::usleep(2000);
    }
    const std::int32_t stored = IndexCount(idx);
    if (pid != 0) {
        const double exitFrom = NowSeconds();
        ::kill(pid, done != 0 ? SIGTERM : SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (done != 0)
            b.exits.push_back(NowSeconds() - exitFrom);
    }
    if (done == 0 || stored != seeded + count) {
        std::printf("  client run failed: %d of %d messages stored%s\n", stored - seeded, count,
                    done == 0 ? ", the check did not end" : "");
        return -1;
    }
    b.startups.push_back(startedUp - start);
    return done - startedUp;
}

double RunMpopOnce(const Bench& b, const std::string& user, const std::string& seedMbox)
{
    const std::string folder = b.dir + "mpop/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!seedMbox.empty())
        fs::copy_file(seedMbox, folder + "mpop.mbox");
    const MpopResult r = RunMpop(b.port, user, "secret", folder);
    return r.Ran ? r.Seconds : -1;
}

// A Netscape-style mbox of count short messages, the baseline's match of the seeded mailbox.
void WriteSeedMbox(const std::string& path, int count)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i)
        out << "From someone@example.org Tue Dec 15 10:00:00 2026\nFrom: someone@example.org\nSubject: message " << i
            << "\n\n"
            << std::string(100, 'x') << "\n\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Bench b;
    b.dir = (fs::temp_directory_path() / "zvkbench-check-XXXXXX").string();
    if (!::mkdtemp(b.dir.data()))
        return 1;
    b.dir += "/";
    const char* client = std::getenv("ZVK_BENCH_CLIENT");
    b.client = client && *client ? client : ZVK_CLIENT_BINARY;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZVK_REGISTRY", (b.dir + "run/registry.reg").c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", ProgramDir(b).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (b.dir + "xdg").c_str(), 1);
    fs::create_directories(b.dir + "xdg");
    fs::permissions(b.dir + "xdg", fs::perms::owner_all);

    const bool quick = BenchQuick();
    const int small = quick ? 100 : 1000, large = quick ? 500 : 5000, held = quick ? 3000 : 30000;
    int rc = 0;
    {
        DovecotServer dovecot(b.dir + "dovecot/", {{"small", "secret"}, {"large", "secret"}});
        if (!dovecot.Problem().empty()) {
            std::printf("bench_mail_check: skipped (%s)\n", dovecot.Problem().c_str());
            fs::remove_all(b.dir);
            return 0;
        }
        b.port = dovecot.Port();
        AddBenchMessages(dovecot, "small", small, "A Sender <a@example.org>");
        AddBenchMessages(dovecot, "large", large, "A Sender <a@example.org>");
        fs::create_directories(b.dir + "seed");
        WriteSeedPair(b.dir + "seed/", "m0", held, 200);
        WriteSeedMbox(b.dir + "seed.mbox", held);

        struct Case {
            std::string label, user;
            int count, seeded;
        };
        const std::vector<Case> cases = {
            {std::to_string(small) + " messages into an empty mailbox 1", "small", small, 0},
            {std::to_string(large) + " messages into an empty mailbox 1", "large", large, 0},
            {std::to_string(small) + " messages into a mailbox 1 holding " + std::to_string(held), "small", small,
             held},
        };
        std::vector<double> medians;
        for (const Case& c : cases) {
            b.startups.clear();
            b.exits.clear();
            const std::string seedFolder = c.seeded ? b.dir + "seed/" : "";
            const std::string seedMbox = c.seeded ? b.dir + "seed.mbox" : "";
            const PairedFigures f = RunPairs(
                BenchPairs(), [&] { return RunClient(b, c.user, c.count, seedFolder, c.seeded); },
                [&] { return RunMpopOnce(b, c.user, seedMbox); });
            PrintPairs("bench_mail_check: " + c.label, "ZvkMail32 check", "mpop", f);
            std::printf("  ZvkMail32 start-up (taken off above) %s s, exit after the check %s s\n",
                        MinMedianMax(b.startups).c_str(), MinMedianMax(b.exits).c_str());
            medians.push_back(Median(f.Ours));
            if (f.Ours.empty())
                rc = 1;
        }
        if (medians[0] > 0)
            std::printf("bench_mail_check: median check of %d against %d messages: %.2f times as long (linear: %.1f)\n",
                        large, small, medians[1] / medians[0], double(large) / small);
    }
    fs::remove_all(b.dir);
    return rc;
}
