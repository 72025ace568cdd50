// Mailbox store figures, each beside a baseline run alternately with it:
// listing a full mailbox (one of its own, seeded once) against reading its
// index file; compacting 100 MiB (with half trash and with none) against
// copying the message file with an fsync, and against writing the bytes the
// compaction keeps with an fsync; appends into a large mailbox against appends
// into an empty one. Arguments name the parts to run ("list", "compact",
// "append"); none runs them all. Every seeded pair is on disk before a clock
// starts, so that no side waits for the write-back of another's files.

#include "PairedRuns.h"
#include "SeedMailbox.h"
#include "platform/PosixFile.h"
#include "store/TNMailBox.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

long PeakRssKiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Seeds folder/stem and puts it on disk, off the clock.
void SeedOnDisk(const std::string& folder, const std::string& stem, int count, int textSize, int trashEvery = 0)
{
    WriteSeedPair(folder, stem, count, textSize, trashEvery);
    SyncFile(folder + stem + ".mbx");
    SyncFile(folder + stem + ".idx");
}

// Writes size bytes to a new file with an fsync, in 1 MiB writes.
double WriteFile(const std::string& to, std::int64_t size)
{
    const std::string buf(1 << 20, 'k');
    const auto start = Clock::now();
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (std::int64_t left = size; left > 0; left -= std::int64_t(buf.size()))
        WriteAll(out, std::string_view(buf.data(), std::size_t(std::min<std::int64_t>(left, buf.size()))));
    ::fsync(out);
    ::close(out);
    return Seconds(start);
}

double CopyFile(const std::string& from, const std::string& to)
{
    const auto start = Clock::now();
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string buf(1 << 20, '\0');
    for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
        WriteAll(out, std::string_view(buf.data(), std::size_t(n)));
    ::fsync(out);
    ::close(in);
    ::close(out);
    return Seconds(start);
}

bool Wanted(int argc, char** argv, const char* part)
{
    if (argc < 2)
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], part) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    PrintBenchStart("bench_mailbox", "the same seeded files, on disk before each clock starts; the same syncs");
    QCoreApplication app(argc, argv);
    const std::string dir = MakeScratchInstallation();
    if (dir.empty())
        return 1;
    const std::string folder = dir + "mailbox/";

    TNMailBox box;
    box.SetMailBoxes(
        {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "big=Big", "list=List"});
    box.SetMailBoxDirectory(folder);

    // Listing a full mailbox against reading its index bytes: a mailbox of
    // its own, seeded once, so that no other part's files weigh on it.
    if (Wanted(argc, argv, "list")) {
        SeedOnDisk(folder, "list", 32767, 64);
        const PairedFigures list = RunPairs(
            BenchPairs(),
            [&] {
                const double start = NowSeconds();
                box.SetCurrentMailBoxNumber(6);
                std::size_t seen = 0;
                for (int n = 1; n <= box.CurrentMailBoxMessages(); ++n) {
                    box.SetMsg_Number(n);
                    seen += box.Msg_Subject.size();
                }
                const double seconds = NowSeconds() - start;
                box.SetCurrentMailBoxNumber(1); // the next round selects afresh
                return seen ? seconds : -1;
            },
            [&] {
                const double start = NowSeconds();
                const std::string bytes = ReadWholeFile(folder + "list.idx");
                return bytes.empty() ? -1 : NowSeconds() - start;
            });
        PrintPairs("select + read 32767 records", "store", "reading the .idx bytes", list);
    }

    // Compacting 100 MiB, half of it trash and none (the worst case: all of
    // it is copied), against copying the message file with an fsync and
    // against writing the kept bytes with an fsync.
    const int textSize = 8192, count = (BenchQuick() ? 20 : 100) * 1024 * 1024 / textSize;
    for (const int trashEvery : {2, 0}) {
        if (!Wanted(argc, argv, "compact"))
            break;
        long rssGrowth = 0;
        const std::int64_t kept = std::int64_t(textSize) * (trashEvery ? count - (count + 1) / 2 : count);
        std::vector<double> compaction, copy, write;
        for (int p = 0; p < BenchPairs(); ++p) {
            // The side that goes first changes with every round.
            for (int k = 0; k < 3; ++k) {
                switch ((p + k) % 3) {
                case 0: {
                    SeedOnDisk(folder, "big", count, textSize, trashEvery);
                    box.SetCurrentMailBoxNumber(5);
                    const long rssBefore = PeakRssKiB();
                    const double start = NowSeconds();
                    box.CompactMailBox();
                    compaction.push_back(NowSeconds() - start);
                    rssGrowth = std::max(rssGrowth, PeakRssKiB() - rssBefore);
                    break;
                }
                case 1:
                    SeedOnDisk(folder, "big", count, textSize, trashEvery);
                    copy.push_back(CopyFile(folder + "big.mbx", dir + "copy.mbx"));
                    ::unlink((dir + "copy.mbx").c_str());
                    break;
                case 2:
                    write.push_back(WriteFile(dir + "kept.mbx", kept));
                    ::unlink((dir + "kept.mbx").c_str());
                    break;
                }
            }
        }
        const std::string what = std::string("compact ") + std::to_string(count * textSize >> 20) + " MiB, " +
                                 (trashEvery ? "half trash" : "no trash");
        PrintPairs(what, "compaction", "copy + fsync of the file", PairedFigures{compaction, copy});
        PrintPairs(what + " (" + std::to_string(kept >> 20) + " MiB kept)", "compaction",
                   "writing the kept bytes + fsync", PairedFigures{compaction, write});
        std::printf("  peak memory growth %ld KiB\n", rssGrowth);
    }

    // 1,000 appends of 4 KiB into an empty mailbox and into one holding
    // 30,000: the cost of an append must not grow with the mailbox.
    if (Wanted(argc, argv, "append")) {
        const std::vector<std::string> lines(4096 / 64, std::string(62, 'y'));
        const int appends = BenchQuick() ? 200 : 1000;
        const auto appendRun = [&](int held) {
            if (held)
                SeedOnDisk(folder, "big", held, 64);
            else
                box.EmptyMailBox(5);
            return TimeAppends(box, 5, appends, lines);
        };
        const PairedFigures appendFigures = RunPairs(
            BenchPairs(), [&] { return appendRun(30000); }, [&] { return appendRun(0); });
        PrintPairs(std::to_string(appends) + " appends of 4 KiB", "into 30000 messages", "into an empty mailbox",
                   appendFigures);
        std::printf(
            "  each append flushes its record (fdatasync of .idx), then its text (of .mbx) and then "
            "the header (of .idx)\n");
    }

    std::filesystem::remove_all(dir);
    PrintBenchEnd("bench_mailbox");
    return 0;
}
