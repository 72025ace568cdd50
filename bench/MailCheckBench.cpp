// Whole mail checks of 20 KiB messages from a local Dovecot: the real client
// binary (offscreen, settings seeded, check at start) storing into mailbox 1,
// against Debian's mpop delivering the same messages to an mbox, both as
// whole processes, alternately.
//
// Every run of either side gets the same fresh server: the messages new and
// unindexed, as Dovecot first saw them. A warm-up pair that is not counted
// goes first. The client is ended by a termination signal once its start-up
// has run to its end (so it leaves through the whole exit), and is timed both
// as a whole process and for its check alone (from the moment its mailbox
// files are in place until the last commit's unread count is written).
//
// Two modes: with every sync of both sides (times), and with syncs turned
// off on both sides by a preloaded shim (processor time, user and system).
// $ZVK_BENCH_SYNCS picks "on" or "off" (both by default); $ZVK_BENCH_QUICK
// picks a tenth of the sizes; $ZVK_BENCH_CLIENT names another client binary
// (one built with its start points).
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kCheckLimitSeconds = 900;
// The start-up's last steps after the check (the windows of the last exit).
constexpr double kStartedLimitSeconds = 60;

// The figures of one run of either side; a negative check time is a failed run.
struct RunFigures {
    double Check = -1;   // the check alone (mpop: its whole process)
    double Whole = 0;    // the whole process
    double CheckCpu = 0; // processor time of the check alone (mpop: its whole process)
    double WholeCpu = 0; // processor time of the whole process
    double Startup = 0;  // client: until the check starts
    double Exit = 0;     // client: from the signal to its end
    long PeakKiB = 0;
};

struct Bench {
    std::string dir;    // ends in "/"
    std::string client; // the client binary
    std::string shim;   // the preloaded library that turns syncs off
    std::uint16_t port = 0;
    DovecotServer* dovecot = nullptr;
};

std::string ProgramDir(const Bench& b) { return b.dir + "run/program/"; }
std::string ReportDir(const Bench& b) { return b.dir + "run/reports/"; }
std::string PristineDir(const Bench& b, const std::string& user) { return b.dir + "pristine/" + user; }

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

// Seconds a process has run on a processor so far, all its threads.
double RunSeconds(pid_t pid)
{
    double total = 0;
    std::error_code ec;
    for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(t.path() / "schedstat");
        unsigned long long ns = 0;
        if (in >> ns)
            total += double(ns) * 1e-9;
    }
    return total;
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

// One check by the client as a whole process, ended by a termination signal
// once its start-up has run to its end.
RunFigures RunClient(Bench& b, const std::string& user, int count, const std::string& seedFolder, int seeded)
{
    RunFigures r;
    b.dovecot->Reseed(user, PristineDir(b, user));
    fs::remove_all(b.dir + "run");
    fs::create_directories(ProgramDir(b) + "mailbox");
    fs::create_directories(ReportDir(b));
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
        return r;
    double startedUp = 0, done = 0, startedUpCpu = 0, doneCpu = 0;
    bool started = false;
    // The last listed mailbox's files are made right before the check starts;
    // the unread count is written at every commit, the last one at its end.
    while (NowSeconds() - start < kCheckLimitSeconds + kStartedLimitSeconds) {
        if (startedUp == 0 && fs::exists(ProgramDir(b) + "mailbox/m3.mbx")) {
            startedUpCpu = RunSeconds(pid);
            startedUp = NowSeconds();
        }
        if (startedUp != 0 && done == 0 && ReadFile(b.dir + "run/registry.reg").find(want) != std::string::npos) {
            doneCpu = RunSeconds(pid);
            done = NowSeconds();
        }
        if (done != 0 && fs::exists(ReportDir(b) + "started")) {
            started = true;
            break;
        }
        if ((done == 0 && NowSeconds() - start > kCheckLimitSeconds) ||
            (done != 0 && NowSeconds() - done > kStartedLimitSeconds))
            break;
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
        ::kill(pid, started ? SIGTERM : SIGKILL);
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        const double end = NowSeconds();
        r.Exit = end - exitFrom;
        r.Whole = end - start;
        r.WholeCpu = CpuSecondsOf(usage);
        r.PeakKiB = usage.ru_maxrss;
        if (started && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            std::printf("  client run failed: it did not end as Exit ends it\n");
            return r;
        }
    }
    if (!started || stored != seeded + count) {
        std::printf("  client run failed: %d of %d messages stored%s\n", stored - seeded, count,
                    done == 0  ? ", the check did not end"
                    : !started ? ", the start-up did not end"
                               : "");
        return r;
    }
    r.Startup = startedUp - start;
    r.Check = done - startedUp;
    r.CheckCpu = doneCpu - startedUpCpu;
    return r;
}

RunFigures RunMpopOnce(const Bench& b, const std::string& user, const std::string& seedMbox)
{
    b.dovecot->Reseed(user, PristineDir(b, user));
    const std::string folder = b.dir + "mpop/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!seedMbox.empty())
        fs::copy_file(seedMbox, folder + "mpop.mbox");
    const MpopResult m = RunMpop(b.port, user, "secret", folder);
    RunFigures r;
    if (!m.Ran)
        return r;
    r.Check = r.Whole = m.Seconds;
    r.CheckCpu = r.WholeCpu = m.CpuSeconds;
    r.PeakKiB = m.PeakKiB;
    return r;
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

// One figure of both sides' runs, pair by pair, without the pairs in which either failed.
PairedFigures Figure(const std::vector<RunFigures>& ours, const std::vector<RunFigures>& theirs,
                     double RunFigures::*value)
{
    PairedFigures f;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        if (ours[i].Check < 0 || theirs[i].Check < 0)
            continue;
        f.Ours.push_back(ours[i].*value);
        f.Theirs.push_back(theirs[i].*value);
    }
    return f;
}

std::vector<double> Series(const std::vector<RunFigures>& runs, double RunFigures::*value)
{
    std::vector<double> v;
    for (const RunFigures& r : runs)
        if (r.Check >= 0)
            v.push_back(r.*value);
    return v;
}

std::vector<double> PeakMiB(const std::vector<RunFigures>& runs)
{
    std::vector<double> v;
    for (const RunFigures& r : runs)
        if (r.Check >= 0)
            v.push_back(double(r.PeakKiB) / 1024);
    return v;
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
    b.shim = ZVK_NO_SYNC_SHIM;
    const char* syncsChoice = std::getenv("ZVK_BENCH_SYNCS");
    const std::string syncs = syncsChoice && *syncsChoice ? syncsChoice : "both";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZVK_REGISTRY", (b.dir + "run/registry.reg").c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", ProgramDir(b).c_str(), 1);
    ::setenv("ZVK_START_POINTS_DIR", ReportDir(b).c_str(), 1);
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
        b.dovecot = &dovecot;
        b.port = dovecot.Port();
        AddBenchMessages(dovecot, "small", small, "A Sender <a@example.org>");
        AddBenchMessages(dovecot, "large", large, "A Sender <a@example.org>");
        dovecot.KeepMessages("small", PristineDir(b, "small"));
        dovecot.KeepMessages("large", PristineDir(b, "large"));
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
        for (const bool syncsOn : {true, false}) {
            if ((syncsOn && syncs == "off") || (!syncsOn && syncs == "on"))
                continue;
            // Both sides' children inherit it; the server, started before, does not.
            if (syncsOn)
                ::unsetenv("LD_PRELOAD");
            else
                ::setenv("LD_PRELOAD", b.shim.c_str(), 1);
            const std::string mode = syncsOn ? "with syncs" : "syncs off on both sides";
            std::vector<double> medians;
            for (const Case& c : cases) {
                const std::string seedFolder = c.seeded ? b.dir + "seed/" : "";
                const std::string seedMbox = c.seeded ? b.dir + "seed.mbox" : "";
                // Warm-up, not counted: the server's processes and the caches are as in the pairs.
                RunClient(b, c.user, c.count, seedFolder, c.seeded);
                RunMpopOnce(b, c.user, seedMbox);
                std::vector<RunFigures> ours, theirs;
                RunPairs(
                    BenchPairs(),
                    [&] {
                        ours.push_back(RunClient(b, c.user, c.count, seedFolder, c.seeded));
                        return ours.back().Check;
                    },
                    [&] {
                        theirs.push_back(RunMpopOnce(b, c.user, seedMbox));
                        return theirs.back().Check;
                    });
                const std::string label = "bench_mail_check (" + mode + "): " + c.label;
                if (syncsOn) {
                    PrintPairs(label + ", the check alone", "ZvkMail32 check", "mpop",
                               Figure(ours, theirs, &RunFigures::Check));
                    PrintPairs(label + ", whole processes", "ZvkMail32", "mpop",
                               Figure(ours, theirs, &RunFigures::Whole));
                    medians.push_back(Median(Figure(ours, theirs, &RunFigures::Check).Ours));
                } else {
                    PrintPairs(label + ", processor time of the check alone", "ZvkMail32 check", "mpop",
                               Figure(ours, theirs, &RunFigures::CheckCpu));
                    PrintPairs(label + ", processor time of whole processes", "ZvkMail32", "mpop",
                               Figure(ours, theirs, &RunFigures::WholeCpu));
                    PrintPairs(label + ", the check alone", "ZvkMail32 check", "mpop",
                               Figure(ours, theirs, &RunFigures::Check));
                    medians.push_back(Median(Figure(ours, theirs, &RunFigures::CheckCpu).Ours));
                }
                std::printf(
                    "  ZvkMail32 start-up %s s, exit after the signal %s s; peak memory ZvkMail32 %s MiB, mpop "
                    "%s MiB\n",
                    MinMedianMax(Series(ours, &RunFigures::Startup)).c_str(),
                    MinMedianMax(Series(ours, &RunFigures::Exit)).c_str(), MinMedianMax(PeakMiB(ours), "%.0f").c_str(),
                    MinMedianMax(PeakMiB(theirs), "%.0f").c_str());
                std::fflush(stdout);
                if (Figure(ours, theirs, &RunFigures::Check).Ours.empty())
                    rc = 1;
            }
            if (medians[0] > 0)
                std::printf(
                    "bench_mail_check (%s): median check of %d against %d messages: %.2f times as much "
                    "(linear: %.1f)\n",
                    mode.c_str(), large, small, medians[1] / medians[0], double(large) / small);
        }
        ::unsetenv("LD_PRELOAD");
    }
    fs::remove_all(b.dir);
    return rc;
}
