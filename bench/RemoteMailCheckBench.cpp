// The mail check over a network: 300 messages of 10 KiB from a local Dovecot
// behind a relay that delays each direction by half a round trip of 0, 20 or
// 60 ms (the handshake too), with DeleteFromHost off and on: the real client
// binary against Debian's mpop (--keep=on|off), alternately, the server
// reseeded before every run. Each run is timed at the relay, from the
// client's first command to the answer to QUIT, and as a whole process. At
// 0 ms the client's lock-step road (the relay hides PIPELINING) runs against
// its pipelined one as well.
//
// Two modes of durability: syncs as each side does them (mpop syncs after
// every message, the client after every commit group), and syncs off on
// both sides (a preloaded shim turns every sync into nothing), which is the
// comparison at equal durability.
// $ZVK_BENCH_PAIRS sets the pairs (5); $ZVK_BENCH_QUICK a tenth of the
// messages; $ZVK_BENCH_SYNCS picks "on" or "off" (both by default).
#include "ClientCheckRuns.h"
#include "DelayProxy.h"
#include "MpopBaseline.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const kUser = "remote";

Side Client(CheckBench& b, const DelayProxy& proxy, int count)
{
    return Through(b, proxy, [&b, count] { return RunClient(b, kUser, count, {}, 0); });
}

Side Mpop(CheckBench& b, const DelayProxy& proxy)
{
    return Through(b, proxy, [&b] { return RunMpopOnce(b, kUser, {}); });
}

// Runs the pairs of two sides and prints both figures; false when no pair succeeded.
bool Compare(const std::string& label, const std::string& oursName, const std::string& theirsName, Side ours,
             Side theirs)
{
    // Warm-up, not counted: the server's processes and the caches are as in the pairs.
    ours.run();
    theirs.run();
    ours.runs->clear();
    theirs.runs->clear();
    const PairedFigures dialogue = RunPairs(BenchPairs(), ours.run, theirs.run);
    PrintPairs(label + ", first command to the answer to QUIT", oursName, theirsName, dialogue);
    PrintPairs(label + ", whole processes", oursName, theirsName, Figure(*ours.runs, *theirs.runs, &RunFigures::Whole));
    return !dialogue.Ours.empty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CheckBench b;
    b.dir = (fs::temp_directory_path() / "zvkbench-remote-XXXXXX").string();
    if (!::mkdtemp(b.dir.data()))
        return 1;
    b.dir += "/";
    const char* client = std::getenv("ZVK_BENCH_CLIENT");
    b.client = client && *client ? client : ZVK_CLIENT_BINARY;
    b.shim = ZVK_NO_SYNC_SHIM;
    const char* syncsChoice = std::getenv("ZVK_BENCH_SYNCS");
    const std::string syncs = syncsChoice && *syncsChoice ? syncsChoice : "both";
    PrepareClientRuns(b);
    const int count = BenchQuick() ? 30 : 300;
    PrintBenchStart("bench_remote_mail_check",
                    "the same messages on a freshly reseeded server, the same relay and round trip, the same "
                    "DeleteFromHost; syncs either as each side does them or off on both");
    int rc = 0;
    {
        DovecotServer dovecot(b.dir + "dovecot/", {{kUser, "secret"}});
        if (!dovecot.Problem().empty()) {
            std::printf("bench_remote_mail_check: skipped (%s)\n", dovecot.Problem().c_str());
            fs::remove_all(b.dir);
            return 0;
        }
        b.dovecot = &dovecot;
        AddBenchMessages(dovecot, kUser, count, "A Sender <a@example.org>", 10 * 1024);
        dovecot.KeepMessages(kUser, PristineDir(b, kUser));
        for (const bool syncsOn : {true, false}) {
            if (!UseSyncs(syncsOn, syncs, b.shim))
                continue;
            const std::string mode = syncsOn ? "syncs as each does" : "syncs off on both sides";
            for (const int ms : {0, 20, 60}) {
                for (const bool deletes : {false, true}) {
                    b.deleteFromHost = deletes;
                    const std::chrono::microseconds roundTrip = std::chrono::milliseconds(ms);
                    const DelayProxy proxy(dovecot.Port(), {roundTrip, false});
                    const std::string label = "bench_remote_mail_check (" + mode + "): " + std::to_string(count) +
                                              " messages of 10 KiB, round trip " + std::to_string(ms) +
                                              " ms, DeleteFromHost " + (deletes ? "on" : "off");
                    if (!Compare(label, "ZvkMail32", "mpop", Client(b, proxy, count), Mpop(b, proxy)))
                        rc = 1;
                    if (ms == 0) {
                        const DelayProxy lockStep(dovecot.Port(), {roundTrip, true});
                        if (!Compare(label, "ZvkMail32 pipelined", "ZvkMail32 lock-step", Client(b, proxy, count),
                                     Client(b, lockStep, count)))
                            rc = 1;
                    }
                    std::printf("  load average now %s\n", LoadAverage().c_str());
                    std::fflush(stdout);
                }
            }
        }
        ::unsetenv("LD_PRELOAD");
    }
    PrintBenchEnd("bench_remote_mail_check");
    fs::remove_all(b.dir);
    return rc;
}
