#pragma once
// Fair comparisons for the benchmarks: the two sides run alternately, the
// side that goes first changing with every pair, and each pair gives one
// ratio; the figures are printed as min/median/max. Whole processes are
// timed with a clock finer than a millisecond.

#include <functional>
#include <string>
#include <vector>

// Pairs to run: $ZVK_BENCH_PAIRS when set (at least 1), else 5.
int BenchPairs();
// True when $ZVK_BENCH_QUICK is set: benchmarks pick smaller sizes.
bool BenchQuick();

struct PairedFigures {
    std::vector<double> Ours, Theirs;
};

// Runs pairs pairs of the two sides; each returns its seconds, or a negative
// value when it failed (the pair is then left out).
PairedFigures RunPairs(int pairs, const std::function<double()>& ours, const std::function<double()>& theirs);

// "label: ours min/median/max s, theirs min/median/max s, ratio min/median/max".
void PrintPairs(const std::string& label, const std::string& oursName, const std::string& theirsName,
                const PairedFigures& f);
double Median(std::vector<double> values);
// One series alone (a start-up time), as min/median/max.
std::string MinMedianMax(std::vector<double> values, const char* format = "%.3f");

struct ProcessRun {
    bool Ok = false;   // exited with 0
    int ExitCode = -1; // of the last program; -1 when it did not exit
    double Seconds = 0;
    long PeakKiB = 0;
    // Processor time (user and system) of the processes and their children.
    double CpuSeconds = 0;
};

// User and system seconds of a usage report.
double CpuSecondsOf(const struct rusage& usage);

// Runs argv[0] (a path) with argv, no shell; stdin from inPath and stdout to
// outPath when they are not empty; each further argv in pipeTo reads the
// previous one's output (a pipeline), the last one writes to outPath.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& inPath = {},
                      const std::string& outPath = {}, const std::vector<std::vector<std::string>>& pipeTo = {});

// Seconds of a steady clock with nanosecond resolution.
double NowSeconds();

// The system's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string LoadAverage();
// A benchmark's first lines: the load average, and what is equal between
// the two sides of its pairs, so a figure is read with its conditions.
void PrintBenchStart(const std::string& bench, const std::string& equal);
// Its last line: the load average at its end (a busy machine shows here).
void PrintBenchEnd(const std::string& bench);
