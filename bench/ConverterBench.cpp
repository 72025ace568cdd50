// The mailbox utility on large inputs: converting a 100 MiB Netscape mailbox
// of 20,000 messages and repairing a 100 MiB client mailbox, each as a
// process of its own against cp of its input followed by sync of the copy
// (the same durability), alternately, with the peak memory of each job.

#include "PairedRuns.h"
#include "converter/FenlowJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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

struct JobFigures {
    double Seconds = 0;
    long PeakKiB = 0;
    bool Ok = false;
};

// Runs the job in a child process, so its peak memory is its own.
JobFigures RunJob(JobKind kind, const std::string& path)
{
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            FenlowJob job;
            job.Run(kind, path);
            ::_exit(0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ::_exit(1);
        }
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    JobFigures figures;
    figures.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.PeakKiB = usage.ru_maxrss;
    figures.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

// The baseline of the same durability: cp of the input, then sync of the copy.
double CopyAndSync(const std::string& from, const std::string& to)
{
    const ProcessRun cp = RunProcess({"/usr/bin/cp", from, to});
    const ProcessRun sync = RunProcess({"/usr/bin/sync", to});
    std::filesystem::remove(to);
    return cp.Ok && sync.Ok ? cp.Seconds + sync.Seconds : -1;
}

void Clear(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "pristine")
            std::filesystem::remove(entry.path());
}

// Each job runs on a fresh copy of the pristine input (made before its clock
// starts), alternately with the copy of that input.
void Measure(const std::string& folder, int count, int size)
{
    WriteNetscape(folder + "pristine", count, size);
    const double mib = double(std::filesystem::file_size(folder + "pristine")) / (1 << 20);
    long convertPeak = 0, repairPeak = 0;
    const auto fresh = [&] {
        Clear(folder);
        std::filesystem::copy_file(folder + "pristine", folder + "Inbox");
    };
    const PairedFigures convert = RunPairs(
        BenchPairs(),
        [&] {
            fresh();
            const JobFigures job = RunJob(JobKind::ConvertNetscape, folder + "Inbox");
            convertPeak = std::max(convertPeak, job.PeakKiB);
            return job.Ok ? job.Seconds : -1;
        },
        [&] { return CopyAndSync(folder + "pristine", folder + "copy"); });
    char label[160];
    std::snprintf(label, sizeof label, "convert netscape %.1f MiB %d msgs (peak %ld KiB)", mib, count, convertPeak);
    PrintPairs(label, "Fenlow", "cp + sync", convert);

    // The converted pair is a client mailbox of the same size.
    fresh();
    RunJob(JobKind::ConvertNetscape, folder + "Inbox");
    std::filesystem::copy_file(folder + "Inbox.mbx", folder + "repair.mbx");
    const PairedFigures repair = RunPairs(
        BenchPairs(),
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".bak" || entry.path().filename().string().rfind("rendxmbx", 0) == 0)
                    std::filesystem::remove(entry.path());
            const JobFigures job = RunJob(JobKind::RepairIndex, folder + "Inbox.mbx");
            repairPeak = std::max(repairPeak, job.PeakKiB);
            return job.Ok ? job.Seconds : -1;
        },
        [&] { return CopyAndSync(folder + "repair.mbx", folder + "copy"); });
    std::snprintf(label, sizeof label, "repair index %.1f MiB %d msgs (peak %ld KiB)", mib, count, repairPeak);
    PrintPairs(label, "Fenlow", "cp + sync", repair);
    Clear(folder);
    std::filesystem::remove(folder + "pristine");
}

} // namespace

int main()
{
    std::string templ = (std::filesystem::temp_directory_path() / "fenlow-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        return 1;
    const std::string folder = templ + "/";
    // A quarter of the size first: the peak memory must not follow the input.
    Measure(folder, 5000, 5240);
    Measure(folder, 20000, 5240);
    std::filesystem::remove_all(folder);
    return 0;
}
