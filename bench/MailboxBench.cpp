// Mailbox store figures, each beside a baseline run alternately with it:
// listing a full mailbox against reading its index file, compacting (with
// half trash and with none) against copying the message file with an fsync,
// and appends into a large mailbox against appends into an empty one.

#include "PairedRuns.h"
#include "SeedMailbox.h"
#include "platform/PosixFile.h"
#include "store/TNMailBox.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string dir = MakeScratchInstallation();
    if (dir.empty())
        return 1;
    const std::string folder = dir + "mailbox/";

    TNMailBox box;
    box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "big=Big"});
    box.SetMailBoxDirectory(folder);

    // Compacting 100 MiB, half of it trash and none (the worst case: all of
    // it is copied), against copying the message file with an fsync.
    const int textSize = 8192, count = (BenchQuick() ? 20 : 100) * 1024 * 1024 / textSize;
    for (const int trashEvery : {2, 0}) {
        long rssGrowth = 0;
        const PairedFigures f = RunPairs(
            BenchPairs(),
            [&] {
                WriteSeedPair(folder, "big", count, textSize, trashEvery);
                box.SetCurrentMailBoxNumber(5);
                const long rssBefore = PeakRssKiB();
                const double start = NowSeconds();
                box.CompactMailBox();
                const double seconds = NowSeconds() - start;
                rssGrowth = std::max(rssGrowth, PeakRssKiB() - rssBefore);
                return seconds;
            },
            [&] {
                WriteSeedPair(folder, "big", count, textSize, trashEvery);
                const double seconds = CopyFile(folder + "big.mbx", dir + "copy.mbx");
                ::unlink((dir + "copy.mbx").c_str());
                return seconds;
            });
        PrintPairs(std::string("compact ") + std::to_string(count * textSize >> 20) + " MiB, " +
                       (trashEvery ? "half trash" : "no trash"),
                   "compaction", "copy + fsync", f);
        std::printf("  peak memory growth %ld KiB\n", rssGrowth);
    }

    // Listing a full mailbox against reading its index bytes.
    WriteSeedPair(folder, "big", 32767, 64);
    const PairedFigures list = RunPairs(
        BenchPairs(),
        [&] {
            const double start = NowSeconds();
            box.SetCurrentMailBoxNumber(5);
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
            const std::string bytes = ReadWholeFile(folder + "big.idx");
            return bytes.empty() ? -1 : NowSeconds() - start;
        });
    PrintPairs("select + read 32767 records", "store", "reading the .idx bytes", list);

    // 1,000 appends of 4 KiB into an empty mailbox and into one holding
    // 30,000: the cost of an append must not grow with the mailbox.
    const std::vector<std::string> lines(4096 / 64, std::string(62, 'y'));
    const int appends = BenchQuick() ? 200 : 1000;
    const auto appendRun = [&](int held) {
        if (held)
            WriteSeedPair(folder, "big", held, 64);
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

    std::filesystem::remove_all(dir);
    return 0;
}
