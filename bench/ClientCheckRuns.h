#pragma once
// Whole mail checks for the benchmarks: the real client binary (offscreen,
// settings seeded, check at start) storing into mailbox 1, and Debian's mpop
// delivering the same messages to an mbox, each run against a server given
// fresh messages first.
//
// The client is ended by a termination signal once its start-up has run to
// its end (so it leaves through the whole exit), and is timed both as a whole
// process and for its check alone (from the moment its mailbox files are in
// place until the last commit's unread count is written).

#include "LocalPeers.h"
#include "PairedRuns.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DelayProxy;

// The figures of one run of either side; a negative check time is a failed run.
struct RunFigures {
    double Check = -1;   // the check alone (mpop: its whole process)
    double Dialogue = 0; // at the relay: from the first command to the answer to QUIT
    double Whole = 0;    // the whole process
    double CheckCpu = 0; // processor time of the check alone (mpop: its whole process)
    double WholeCpu = 0; // processor time of the whole process
    double Startup = 0;  // client: until the check starts
    double Exit = 0;     // client: from the signal to its end
    long PeakKiB = 0;
};

struct CheckBench {
    std::string dir;    // ends in "/"
    std::string client; // the client binary
    std::string shim;   // the preloaded library that turns syncs off
    // Where both sides connect: the server, or a relay in front of it.
    std::uint16_t port = 0;
    DovecotServer* dovecot = nullptr;
    // Both sides delete on the server what they stored.
    bool deleteFromHost = false;
};

// Points the client's settings file, program folder, reports and runtime
// folder into b.dir, through the environment both sides' children inherit.
void PrepareClientRuns(const CheckBench& b);
// Where the user's messages are kept for the reseeding before each run.
std::string PristineDir(const CheckBench& b, const std::string& user);
// One check by the client of count messages into mailbox 1, which holds the
// seeded messages of seedFolder first (none when it is empty).
RunFigures RunClient(CheckBench& b, const std::string& user, int count, const std::string& seedFolder, int seeded);
// mpop fetching the user's messages into an mbox that holds seedMbox first.
RunFigures RunMpopOnce(const CheckBench& b, const std::string& user, const std::string& seedMbox);

// With syncs on or off (the shim preloaded into both sides' children), as
// choice ("on", "off" or "both") allows; false when it leaves this mode out.
bool UseSyncs(bool syncsOn, const std::string& choice, const std::string& shim);

// One side of the pairs: its runs, and how to make one through a relay.
struct Side {
    std::shared_ptr<std::vector<RunFigures>> runs = std::make_shared<std::vector<RunFigures>>();
    std::function<double()> run;
};
// A side whose runs (once) connect through proxy; each run's figure is its
// dialogue as the relay saw it, a failed run's negative.
Side Through(CheckBench& b, const DelayProxy& proxy, std::function<RunFigures()> once);

// One figure of both sides' runs, pair by pair, without the pairs in which either failed.
PairedFigures Figure(const std::vector<RunFigures>& ours, const std::vector<RunFigures>& theirs,
                     double RunFigures::*value);
std::vector<double> Series(const std::vector<RunFigures>& runs, double RunFigures::*value);
std::vector<double> PeakMiB(const std::vector<RunFigures>& runs);
