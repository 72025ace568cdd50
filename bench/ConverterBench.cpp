// The mailbox utility on large inputs: converting a 100 MiB Netscape mailbox
// of 20,000 messages and repairing a 100 MiB client mailbox, against cp of
// the input followed by sync of the copy (the same durability), in turns.
// Each job runs twice as a process of its own: as the Fenlow program itself
// (its own main and window, offscreen, the job's button clicked and the open
// dialog answered at its start points: the utility has no command line), and
// as the job alone (this program run with --job), with the peak memory of
// each. With $ZVK_BENCH_FENLOW_BEFORE naming the fenlow_job driver of another
// build (and $ZVK_BENCH_FENLOW_PROGRAM_BEFORE its fenlow_driven_program), that
// build takes its turns in the same pairs, for figures before and after a
// change.

#include "PairedRuns.h"
#include "converter/FenlowJob.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A Netscape folder of count messages of about size bytes each.
void WriteNetscape(const std::string& path, int count, int size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string body(72, 'b');
    for (int i = 0; i < count; ++i) {
        std::fprintf(f, "From - Mon Jan 05 10:00:00 1998\n");
        std::fprintf(f, "From: =?iso-8859-1?Q?Sender_=E9_%d?= <s%d@example.org>\n", i, i);
        std::fprintf(f, "To: reader@example.org\nSubject: Message number %d\n", i);
        std::fprintf(f, "Date: Mon, 5 Jan 1998 10:00:00 +0100\n\n");
        for (int written = 160; written < size; written += 74)
            std::fprintf(f, "%s\n", body.c_str());
    }
    std::fclose(f);
}

std::string SelfPath()
{
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The names the drivers give the two jobs.
constexpr const char* ConvertJob = "netscape";
constexpr const char* RepairJob = "repair";

// This program's --job mode: one job, nothing printed.
int RunJobHere(const char* kind, const char* path)
{
    try {
        FenlowJob job;
        job.Run(std::strcmp(kind, RepairJob) == 0 ? JobKind::RepairIndex : JobKind::ConvertNetscape, path);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// The programs that run a job: the Fenlow program, this one, and the earlier build when named.
struct Drivers {
    std::string Program = ZVK_FENLOW_PROGRAM;
    std::string Self = SelfPath();
    std::string Before, ProgramBefore;
};

enum class Runner { Program, JobAlone, Before, ProgramBefore };

// One job as a whole process; its seconds, or -1 when it failed.
double TimeJob(const Drivers& drivers, Runner runner, const char* kind, const std::string& path, long& peak)
{
    ProcessRun run;
    switch (runner) {
    case Runner::Program:
    case Runner::ProgramBefore:
        ::setenv("ZVK_BENCH_FENLOW_JOB", kind, 1);
        ::setenv("ZVK_BENCH_FENLOW_FILE", path.c_str(), 1);
        run = RunProcess({runner == Runner::Program ? drivers.Program : drivers.ProgramBefore}, {}, "/dev/null");
        break;
    case Runner::JobAlone:
        run = RunProcess({drivers.Self, "--job", kind, path});
        break;
    case Runner::Before:
        run = RunProcess({drivers.Before, kind, path}, {}, "/dev/null");
        break;
    }
    peak = std::max(peak, run.PeakKiB);
    return run.Ok ? run.Seconds : -1;
}

// A fresh input is on disk before a clock starts, as the copy's input is:
// neither side waits for the write-back of the other's files.
void SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The baseline of the same durability: cp of the input, then sync of the copy.
double CopyAndSync(const std::string& from, const std::string& to)
{
    const ProcessRun cp = RunProcess({"/usr/bin/cp", from, to});
    const ProcessRun sync = RunProcess({"/usr/bin/sync", to});
    std::filesystem::remove(to);
    return cp.Ok && sync.Ok ? cp.Seconds + sync.Seconds : -1;
}

// Runs pairs rounds of the sides, the side that goes first changing with
// every round; each side gives its seconds or a negative value when it failed,
// and a round in which any side failed is left out. The seconds, side by side.
std::vector<std::vector<double>> RunRounds(int pairs, const std::vector<std::function<double()>>& sides)
{
    std::vector<std::vector<double>> seconds(sides.size());
    for (int p = 0; p < pairs; ++p) {
        std::vector<double> round(sides.size());
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t side = (static_cast<std::size_t>(p) + k) % sides.size();
            round[side] = sides[side]();
        }
        if (std::any_of(round.begin(), round.end(), [](double s) { return s <= 0; })) {
            std::printf("  pair %d left out: a side failed\n", p + 1);
            continue;
        }
        for (std::size_t side = 0; side < sides.size(); ++side)
            seconds[side].push_back(round[side]);
    }
    return seconds;
}

void Clear(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "pristine")
            std::filesystem::remove(entry.path());
}

// Runs one job in turns with the copy of its input and prints the figures;
// prepare makes the job's input fresh before each run, off the clock.
void MeasureJob(const Drivers& drivers, const char* kind, const std::string& input, const std::string& copyFrom,
                const std::string& folder, const std::function<void()>& prepare, const char* what)
{
    long peakProgram = 0, peakJob = 0, peakBefore = 0, peakProgramBefore = 0;
    std::vector<std::function<double()>> sides = {
        [&] {
            prepare();
            return TimeJob(drivers, Runner::Program, kind, input, peakProgram);
        },
        [&] { return CopyAndSync(copyFrom, folder + "copy"); },
        [&] {
            prepare();
            return TimeJob(drivers, Runner::JobAlone, kind, input, peakJob);
        },
    };
    if (!drivers.Before.empty())
        sides.push_back([&] {
            prepare();
            return TimeJob(drivers, Runner::Before, kind, input, peakBefore);
        });
    if (!drivers.ProgramBefore.empty())
        sides.push_back([&] {
            prepare();
            return TimeJob(drivers, Runner::ProgramBefore, kind, input, peakProgramBefore);
        });
    const auto seconds = RunRounds(BenchPairs(), sides);
    char label[200];
    std::snprintf(label, sizeof label, "%s, the whole Fenlow program, the headline (peak %ld KiB)", what, peakProgram);
    PrintPairs(label, "Fenlow", "cp + sync", PairedFigures{seconds[0], seconds[1]});
    std::snprintf(label, sizeof label, "%s, job alone (not the whole program: no window, no start-up; peak %ld KiB)",
                  what, peakJob);
    PrintPairs(label, "job", "cp + sync", PairedFigures{seconds[2], seconds[1]});
    if (!drivers.Before.empty()) {
        std::snprintf(label, sizeof label, "%s, job alone, build before (not the whole program; peak %ld KiB)", what,
                      peakBefore);
        PrintPairs(label, "job before", "cp + sync", PairedFigures{seconds[3], seconds[1]});
    }
    if (!drivers.ProgramBefore.empty()) {
        std::snprintf(label, sizeof label, "%s, the whole Fenlow program, build before (peak %ld KiB)", what,
                      peakProgramBefore);
        PrintPairs(label, "Fenlow before", "cp + sync", PairedFigures{seconds.back(), seconds[1]});
    }
}

// Each job runs on a fresh copy of the pristine input (made before its clock
// starts), in turns with the copy of that input.
void Measure(const Drivers& drivers, const std::string& folder, int count, int size)
{
    WriteNetscape(folder + "pristine", count, size);
    SyncFile(folder + "pristine");
    const double mib = double(std::filesystem::file_size(folder + "pristine")) / (1 << 20);
    char what[160];
    std::snprintf(what, sizeof what, "convert netscape %.1f MiB %d msgs", mib, count);
    MeasureJob(
        drivers, ConvertJob, folder + "Inbox", folder + "pristine", folder,
        [&] {
            Clear(folder);
            std::filesystem::copy_file(folder + "pristine", folder + "Inbox");
            SyncFile(folder + "Inbox");
        },
        what);

    // The converted pair is a client mailbox of the same size.
    Clear(folder);
    std::filesystem::copy_file(folder + "pristine", folder + "Inbox");
    long unused = 0;
    TimeJob(drivers, Runner::JobAlone, ConvertJob, folder + "Inbox", unused);
    std::filesystem::copy_file(folder + "Inbox.mbx", folder + "repair.mbx");
    SyncFile(folder + "repair.mbx");
    std::snprintf(what, sizeof what, "repair index %.1f MiB %d msgs", mib, count);
    MeasureJob(
        drivers, RepairJob, folder + "Inbox.mbx", folder + "repair.mbx", folder,
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".bak" || entry.path().filename().string().rfind("rendxmbx", 0) == 0)
                    std::filesystem::remove(entry.path());
        },
        what);
    Clear(folder);
    std::filesystem::remove(folder + "pristine");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--job") == 0)
        return RunJobHere(argv[2], argv[3]);
    Drivers drivers;
    // The program's window needs no screen.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (const char* before = std::getenv("ZVK_BENCH_FENLOW_BEFORE"))
        drivers.Before = before;
    if (const char* before = std::getenv("ZVK_BENCH_FENLOW_PROGRAM_BEFORE"))
        drivers.ProgramBefore = before;
    std::string templ = (std::filesystem::temp_directory_path() / "fenlow-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        return 1;
    const std::string folder = templ + "/";
    // Qt wants a private runtime folder; the scratch folder is one (0700).
    ::setenv("XDG_RUNTIME_DIR", templ.c_str(), 0);
    PrintBenchStart("bench_converter",
                    "the same input, copied afresh before each run; both end with the "
                    "output synced to disk");
    // A quarter of the size first: the peak memory must not follow the input.
    Measure(drivers, folder, 5000, 5240);
    Measure(drivers, folder, 20000, 5240);
    PrintBenchEnd("bench_converter");
    std::filesystem::remove_all(folder);
    return 0;
}
