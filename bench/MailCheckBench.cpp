// Whole mail checks of 20 KiB messages from a local Dovecot: the real client
// binary (offscreen, settings seeded, check at start) storing into mailbox 1,
// against Debian's mpop delivering the same messages to an mbox, both as
// whole processes, alternately.
//
// Every run of either side gets the same fresh server: the messages new and
// unindexed, as Dovecot first saw them. A warm-up pair that is not counted
// goes first. The client is ended by a termination signal once its start-up
// has run to its end (so it leaves through the whole exit). Both sides
// connect through a relay that adds no delay, and both are timed the same
// two ways: from the first POP3 command to the answer to QUIT, as the relay
// saw them, and as whole processes (the client's start-up and exit
// included).
//
// Two modes: with every sync of both sides (times), and with syncs turned
// off on both sides by a preloaded shim (processor time, user and system,
// also per message). Besides the generated messages, the real-world mail of
// the tests' fixtures is fetched by both.
// $ZVK_BENCH_SYNCS picks "on" or "off" (both by default); $ZVK_BENCH_QUICK
// picks a tenth of the sizes; $ZVK_BENCH_CLIENT names another client binary
// (one built with its start points).
#include "ClientCheckRuns.h"
#include "DelayProxy.h"
#include "MpopBaseline.h"
#include "SeedMailbox.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A Netscape-style mbox of count short messages, the baseline's match of the seeded mailbox.
void WriteSeedMbox(const std::string& path, int count)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i)
        out << "From someone@example.org Tue Dec 15 10:00:00 2026\nFrom: someone@example.org\nSubject: message " << i
            << "\n\n"
            << std::string(100, 'x') << "\n\n";
}

// Every fixture message of the tests (real-world mail of many mailers and
// charsets) into the user's mailbox; how many there are.
int AddFixtureMessages(DovecotServer& dovecot, const std::string& user)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(ZVK_TEST_DATA_DIR))
        if (e.is_regular_file() && e.path().extension() == ".eml")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int n = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        dovecot.AddMessage(user, std::to_string(n++) + ".m", text);
    }
    return n;
}

// Processor seconds per message, in milliseconds, of each good run.
std::string PerMessageMs(const std::vector<RunFigures>& runs, double RunFigures::*value, int count)
{
    std::vector<double> v;
    for (const RunFigures& r : runs)
        if (r.Check >= 0)
            v.push_back(r.*value * 1000 / count);
    return MinMedianMax(v, "%.3f");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CheckBench b;
    b.dir = (fs::temp_directory_path() / "zvkbench-check-XXXXXX").string();
    if (!::mkdtemp(b.dir.data()))
        return 1;
    b.dir += "/";
    const char* client = std::getenv("ZVK_BENCH_CLIENT");
    b.client = client && *client ? client : ZVK_CLIENT_BINARY;
    b.shim = ZVK_NO_SYNC_SHIM;
    const char* syncsChoice = std::getenv("ZVK_BENCH_SYNCS");
    const std::string syncs = syncsChoice && *syncsChoice ? syncsChoice : "both";
    PrepareClientRuns(b);

    const bool quick = BenchQuick();
    const int small = quick ? 100 : 1000, large = quick ? 500 : 5000, held = quick ? 3000 : 30000;
    int rc = 0;
    PrintBenchStart("bench_mail_check",
                    "the same messages on a freshly reseeded server for every run, the same relay (no delay), "
                    "messages kept on the server, the same seeded mailbox where one is; syncs either as each side "
                    "does them or off on both");
    {
        DovecotServer dovecot(b.dir + "dovecot/", {{"small", "secret"}, {"large", "secret"}, {"realworld", "secret"}});
        if (!dovecot.Problem().empty()) {
            std::printf("bench_mail_check: skipped (%s)\n", dovecot.Problem().c_str());
            fs::remove_all(b.dir);
            return 0;
        }
        b.dovecot = &dovecot;
        const DelayProxy relay(dovecot.Port(), {});
        AddBenchMessages(dovecot, "small", small, "A Sender <a@example.org>");
        AddBenchMessages(dovecot, "large", large, "A Sender <a@example.org>");
        const int fixtures = AddFixtureMessages(dovecot, "realworld");
        for (const char* user : {"small", "large", "realworld"})
            dovecot.KeepMessages(user, PristineDir(b, user));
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
            {std::to_string(fixtures) + " real-world messages of the tests' fixtures", "realworld", fixtures, 0},
        };
        for (const bool syncsOn : {true, false}) {
            if (!UseSyncs(syncsOn, syncs, b.shim))
                continue;
            const std::string mode = syncsOn ? "with syncs" : "syncs off on both sides";
            std::vector<double> medians;
            for (const Case& c : cases) {
                const std::string seedFolder = c.seeded ? b.dir + "seed/" : "";
                const std::string seedMbox = c.seeded ? b.dir + "seed.mbox" : "";
                const Side ours = Through(b, relay,
                                          [&] { return RunClient(b, c.user, c.count, seedFolder, c.seeded); });
                const Side theirs = Through(b, relay, [&] { return RunMpopOnce(b, c.user, seedMbox); });
                // Warm-up, not counted: the server's processes and the caches are as in the pairs.
                ours.run();
                theirs.run();
                ours.runs->clear();
                theirs.runs->clear();
                const PairedFigures dialogue = RunPairs(BenchPairs(), ours.run, theirs.run);
                const std::string label = "bench_mail_check (" + mode + "): " + c.label;
                PrintPairs(label + ", first command to the answer to QUIT", "ZvkMail32", "mpop", dialogue);
                PrintPairs(label + ", whole processes", "ZvkMail32", "mpop",
                           Figure(*ours.runs, *theirs.runs, &RunFigures::Whole));
                PrintPairs(label + ", processor time of whole processes", "ZvkMail32", "mpop",
                           Figure(*ours.runs, *theirs.runs, &RunFigures::WholeCpu));
                std::printf(
                    "  processor time per message (ms): ZvkMail32 whole process %s, its check alone %s; "
                    "mpop %s\n",
                    PerMessageMs(*ours.runs, &RunFigures::WholeCpu, c.count).c_str(),
                    PerMessageMs(*ours.runs, &RunFigures::CheckCpu, c.count).c_str(),
                    PerMessageMs(*theirs.runs, &RunFigures::WholeCpu, c.count).c_str());
                medians.push_back(Median(dialogue.Ours));
                std::printf(
                    "  ZvkMail32 start-up %s s, exit after the signal %s s; peak memory ZvkMail32 %s MiB, mpop "
                    "%s MiB\n",
                    MinMedianMax(Series(*ours.runs, &RunFigures::Startup)).c_str(),
                    MinMedianMax(Series(*ours.runs, &RunFigures::Exit)).c_str(),
                    MinMedianMax(PeakMiB(*ours.runs), "%.0f").c_str(),
                    MinMedianMax(PeakMiB(*theirs.runs), "%.0f").c_str());
                std::fflush(stdout);
                if (dialogue.Ours.empty())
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
    PrintBenchEnd("bench_mail_check");
    fs::remove_all(b.dir);
    return rc;
}
