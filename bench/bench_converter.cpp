// The mailbox utility on large inputs: converting a 100 MiB Netscape mailbox
// of 20,000 messages and repairing a 100 MiB client mailbox, each against a
// plain copy of its input in the same run, with the peak memory of each job.

#include "converter/FenlowJob.h"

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

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1);
}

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

double CopySeconds(const std::string& from, const std::string& to, bool sync)
{
    const auto start = Clock::now();
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(1 << 20);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n)
            std::abort();
    if (sync)
        ::fsync(out);
    ::close(in);
    ::close(out);
    std::filesystem::remove(to);
    return std::chrono::duration<double>(Clock::now() - start).count();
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

// Times a job on path against copying path, with and without flushing the copy.
void MeasureJob(const char* label, JobKind kind, const std::string& path, int count)
{
    const std::string copyPath = FolderOf(path) + "copy";
    const double mib = double(std::filesystem::file_size(path)) / (1 << 20);
    const double copy = CopySeconds(path, copyPath, false);
    const double copySync = CopySeconds(path, copyPath, true);
    const JobFigures job = RunJob(kind, path);
    std::printf("%-16s %6.1f MiB %5d msgs: %6.3f s  copy %6.3f s (with fsync %6.3f s)  ratio %.2f (%.2f)"
                "  peak %ld KiB%s\n",
                label, mib, count, job.Seconds, copy, copySync, job.Seconds / copySync, job.Seconds / copy, job.PeakKiB,
                job.Ok ? "" : "  FAILED");
}

void Measure(const std::string& folder, int count, int size)
{
    WriteNetscape(folder + "Inbox", count, size);
    MeasureJob("convert netscape", JobKind::ConvertNetscape, folder + "Inbox", count);
    // The converted pair is a client mailbox of the same size.
    MeasureJob("repair index", JobKind::RepairIndex, folder + "Inbox.mbx", count);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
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
