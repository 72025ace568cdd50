/*
 * Runs and times whole mail checks of the client and of mpop against a Dovecot user reseeded
 * before every run. RunClient rebuilds the run folder and settings, spawns the client and polls
 * the file system. The mailbox files appearing mark the check's start, and the registry holding
 * the expected count marks its end. It then signals the process and compares the index's stored
 * count with what was expected. Through wraps a run so it connects via a relay and is measured by
 * the relay's session. Figure, Series and PeakMiB drop failed runs, marked by a negative Check.
 * PrepareClientRuns must come first, because the spawned client inherits its environment.
 */
#include "ClientCheckRuns.h"

#include "DelayProxy.h"
#include "MpopBaseline.h"
#include "SeedMailbox.h"
#include "store/Settings.h"
#include "store/records/TMailboxIndexHeader.h"
#include "store/records/TMailboxIndexRecord.h"
#include "store/TWinRegistry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// This limit is counted from the spawn and covers start-up plus the check.
constexpr double kCheckLimitSeconds = 900;
// The start-up's last steps after the check (the windows of the last exit).
constexpr double kStartedLimitSeconds = 60;

std::string ProgramDir(const CheckBench& b) { return b.dir + "run/program/"; }
std::string ReportDir(const CheckBench& b) { return b.dir + "run/reports/"; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty string, so the polling search simply finds nothing yet.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seconds a process has run on a processor so far, all its threads.
double RunSeconds(pid_t pid)
{
    // The first field of each thread's schedstat is nanoseconds spent on a processor. With the
    // error_code, a process that is already gone gives 0 instead of throwing.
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

void SeedSettings(const CheckBench& b, const std::string& user)
{
    // The previous run's settings file is removed before the values below are written.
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
    reg.WriteBool("Options", "DeleteFromHost", b.deleteFromHost);
}

// The relay's figure of the connection a run made: seconds from its first
// command to the answer to QUIT; negative when the run failed.
double Dialogue(const DelayProxy& proxy, int before, RunFigures& run)
{
    // Waits up to 5000 × 2 ms, about 10 s, for the relay to report a session ended after before.
    for (int i = 0; i < 5000 && proxy.SessionsEnded() <= before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const DelayProxy::Session s = proxy.LastSession();
    // The run fails if no new session ended, no command was seen, or the last reply precedes the
    // first command. Setting Check to -1 makes Figure and Series drop it.
    if (proxy.SessionsEnded() <= before || s.FirstCommand == 0 || s.LastReply < s.FirstCommand)
        run.Check = -1;
    run.Dialogue = run.Check < 0 ? -1 : s.LastReply - s.FirstCommand;
    return run.Dialogue;
}

} // namespace

bool UseSyncs(bool syncsOn, const std::string& choice, const std::string& shim)
{
    // "both" passes both modes, and any other choice passes only the mode it names.
    if ((syncsOn && choice == "off") || (!syncsOn && choice == "on"))
        return false;
    // Both sides' children inherit it; the server and a relay, started before, do not.
    if (syncsOn)
        ::unsetenv("LD_PRELOAD");
    else
        ::setenv("LD_PRELOAD", shim.c_str(), 1);
    return true;
}

Side Through(CheckBench& b, const DelayProxy& proxy, std::function<RunFigures()> once)
{
    Side side;
    // The lambda and side.runs share one vector. b and proxy are held by reference and must
    // outlive every call, and b.port is pointed at the relay before each run.
    side.run = [&b, &proxy, once = std::move(once), runs = side.runs] {
        b.port = proxy.Port();
        // The count is read before the run, so Dialogue waits for the session this run made.
        const int before = proxy.SessionsEnded();
        runs->push_back(once());
        return Dialogue(proxy, before, runs->back());
    };
    return side;
}

void PrepareClientRuns(const CheckBench& b)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZVK_REGISTRY", (b.dir + "run/registry.reg").c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", ProgramDir(b).c_str(), 1);
    ::setenv("ZVK_START_POINTS_DIR", ReportDir(b).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (b.dir + "xdg").c_str(), 1);
    fs::create_directories(b.dir + "xdg");
    // The runtime folder is made owner-only (0700) for Qt.
    fs::permissions(b.dir + "xdg", fs::perms::owner_all);
}

std::string PristineDir(const CheckBench& b, const std::string& user) { return b.dir + "pristine/" + user; }

RunFigures RunClient(CheckBench& b, const std::string& user, int count, const std::string& seedFolder, int seeded)
{
    RunFigures r;
    // Reseeding before every run makes each run fetch the same messages.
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
    // For example, count 300 gives "m0"=dword:0000012c, the registry line searched for below.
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
        // The loop stops if the check has not ended 900 s after the spawn, or if start-up has not
        // ended 60 s after the check.
        if ((done == 0 && NowSeconds() - start > kCheckLimitSeconds) ||
            (done != 0 && NowSeconds() - done > kStartedLimitSeconds))
            break;
        int status = 0;
        // The client exited by itself, and pid 0 keeps it from being signalled or waited on again.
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
        // ru_maxrss is in KiB on Linux.
        r.PeakKiB = usage.ru_maxrss;
        // A client that finished start-up must exit with status 0 after SIGTERM. Otherwise Check
        // stays -1.
        if (started && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            std::printf("  client run failed: it did not end as Exit ends it\n");
            return r;
        }
    }
    // The stored count must equal seeded plus count; for example, 100 seeded and 300 fetched must
    // give 400.
    if (!started || stored != seeded + count) {
        std::printf("  client run failed: %d of %d messages stored%s\n", stored - seeded, count,
                    done == 0  ? ", the check did not end"
                    : !started ? ", the start-up did not end"
                               : "");
        return r;
    }
    r.Startup = startedUp - start;
    // Check spans from the mailbox files appearing to the registry holding the final count.
    r.Check = done - startedUp;
    r.CheckCpu = doneCpu - startedUpCpu;
    return r;
}

RunFigures RunMpopOnce(const CheckBench& b, const std::string& user, const std::string& seedMbox)
{
    b.dovecot->Reseed(user, PristineDir(b, user));
    const std::string folder = b.dir + "mpop/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!seedMbox.empty())
        fs::copy_file(seedMbox, folder + "mpop.mbox");
    const MpopResult m = RunMpop(b.port, user, "secret", folder, !b.deleteFromHost);
    RunFigures r;
    if (!m.Ran)
        return r;
    // mpop gives only whole-process figures, so they stand for both the check and the whole run.
    r.Check = r.Whole = m.Seconds;
    r.CheckCpu = r.WholeCpu = m.CpuSeconds;
    r.PeakKiB = m.PeakKiB;
    return r;
}

PairedFigures Figure(const std::vector<RunFigures>& ours, const std::vector<RunFigures>& theirs,
                     double RunFigures::*value)
{
    PairedFigures f;
    // Pairs are taken up to the shorter series, and a pair is dropped whole so both series stay
    // aligned index by index.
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
