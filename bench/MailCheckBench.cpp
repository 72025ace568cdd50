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
#include "ClientCheckRuns.h"
#include "MpopBaseline.h"
#include "SeedMailbox.h"

#include <QCoreApplication>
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
