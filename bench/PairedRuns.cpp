/*
 * Environment settings, timing, formatting and process running shared by the benchmarks. RunPairs
 * calls the two sides in alternating order and keeps only the pairs where both succeeded, so
 * Ours[i] and Theirs[i] always come from the same pair. PrintPairs relies on that to form ratios,
 * and MinMedianMax turns each series into min/median/max text. RunProcess spawns a chain of
 * programs joined by pipes without a shell, waits for all of them, sums their processor time and
 * keeps the largest peak resident size.
 */
#include "PairedRuns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int BenchPairs()
{
    const char* v = std::getenv("ZVK_BENCH_PAIRS");
    // atoi gives 0 for text that is not a number, so "abc", "0" or "-3" all fall back to 5.
    const int n = v ? std::atoi(v) : 5;
    return n >= 1 ? n : 5;
}

bool BenchQuick()
{
    const char* v = std::getenv("ZVK_BENCH_QUICK");
    // Unset, empty or exactly "0" mean off; any other text, even "no", means on.
    return v && *v && std::string(v) != "0";
}

double NowSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string LoadAverage()
{
    // When the file cannot be read the fields stay empty and the result is just the two separating
    // spaces.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void PrintBenchStart(const std::string& bench, const std::string& equal)
{
    std::printf("%s: load average at the start %s\n%s: equal between the sides: %s\n", bench.c_str(),
                LoadAverage().c_str(), bench.c_str(), equal.c_str());
    // Flushing before any child is spawned keeps these lines ahead of the output of children that
    // share this stdout.
    std::fflush(stdout);
}

void PrintBenchEnd(const std::string& bench)
{
    std::printf("%s: load average at the end %s\n", bench.c_str(), LoadAverage().c_str());
    std::fflush(stdout);
}

PairedFigures RunPairs(int pairs, const std::function<double()>& ours, const std::function<double()>& theirs)
{
    PairedFigures f;
    for (int p = 0; p < pairs; ++p) {
        double a, b;
        // Pair 1 runs ours first, pair 2 theirs first, and so on, so warm caches favour neither
        // side every time.
        if (p % 2 == 0) {
            a = ours();
            b = theirs();
        } else {
            b = theirs();
            a = ours();
        }
        // Theirs must be strictly positive because PrintPairs divides by it; dropping both values
        // keeps the two series the same length.
        if (a < 0 || b <= 0) {
            std::printf("  pair %d left out: %s failed\n", p + 1, a < 0 ? "ours" : "the baseline");
            continue;
        }
        f.Ours.push_back(a);
        f.Theirs.push_back(b);
    }
    return f;
}

double CpuSecondsOf(const rusage& usage)
{
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For {3,1,2,4} the sorted middle two give (2+3)/2 = 2.5; for {3,1,2} the median is 2.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string MinMedianMax(std::vector<double> v, const char* format)
{
    if (v.empty())
        return "none";
    std::sort(v.begin(), v.end());
    const double median = Median(v);
    char one[64];
    std::string out;
    for (double x : {v.front(), median, v.back()}) {
        std::snprintf(one, sizeof one, format, x);
        // With "%.3f" and the values 1.2, 1.5 and 2 the result is "1.200/1.500/2.000"; each value
        // is cut to 63 characters.
        out += (out.empty() ? "" : "/") + std::string(one);
    }
    return out;
}

void PrintPairs(const std::string& label, const std::string& oursName, const std::string& theirsName,
                const PairedFigures& f)
{
    std::vector<double> ratios;
    // Indexes Theirs by the same i, which holds because RunPairs pushes to both series together.
    for (std::size_t i = 0; i < f.Ours.size(); ++i)
        ratios.push_back(f.Ours[i] / f.Theirs[i]);
    std::printf("%s (%zu pairs, min/median/max): %s %s s, %s %s s, ratio %s\n", label.c_str(), ratios.size(),
                oursName.c_str(), MinMedianMax(f.Ours).c_str(), theirsName.c_str(), MinMedianMax(f.Theirs).c_str(),
                MinMedianMax(ratios, "%.2f").c_str());
    std::fflush(stdout);
}

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& inPath, const std::string& outPath,
                      const std::vector<std::vector<std::string>>& pipeTo)
{
    std::vector<std::vector<std::string>> stages{argv};
    stages.insert(stages.end(), pipeTo.begin(), pipeTo.end());
    ProcessRun run;
    const double start = NowSeconds();
    std::vector<pid_t> pids;
    // If inPath cannot be opened, input stays -1 and the first program inherits this process's
    // stdin.
    int input = inPath.empty() ? -1 : ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    for (std::size_t s = 0; s < stages.size(); ++s) {
        const bool last = s + 1 == stages.size();
        int pipeFds[2] = {-1, -1};
        int output = -1;
        if (!last) {
            // A failed pipe stops spawning; fewer pids than stages then make Ok false.
            if (::pipe2(pipeFds, O_CLOEXEC) != 0)
                break;
            output = pipeFds[1];
        } else if (!outPath.empty()) {
            // O_CLOEXEC on every descriptor opened here keeps it out of later children; the dup2
            // onto 0 or 1 gives the child a copy without that flag.
            output = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        if (output >= 0)
            posix_spawn_file_actions_adddup2(&actions, output, 1);
        std::vector<char*> args;
        for (const auto& a : stages[s])
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn does not search PATH, so the first element must be a full path.
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
            pids.push_back(pid);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its copies right away; otherwise an open write end would keep the next
        // stage from ever seeing end of file.
        if (input >= 0)
            ::close(input);
        if (output >= 0)
            ::close(output);
        // The pipe's read end becomes the next stage's stdin; after the last stage it is -1.
        input = pipeFds[0];
    }
    if (input >= 0)
        ::close(input);
    run.Ok = pids.size() == stages.size();
    for (pid_t pid : pids) {
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        // ru_maxrss is in kilobytes on Linux; the largest child wins, not the sum.
        run.PeakKiB = std::max(run.PeakKiB, long(usage.ru_maxrss));
        run.CpuSeconds += CpuSecondsOf(usage);
        run.Ok = run.Ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Overwritten for each child, so the last stage's code is the one kept.
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Seconds spans spawning the first program to reaping the last.
    run.Seconds = NowSeconds() - start;
    return run;
}
