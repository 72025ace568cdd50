// Mailbox store figures, each beside a baseline measured in the same run:
// listing a full mailbox against reading its index file, compacting against
// copying the message file, and the rate of appends.

#include "platform/PosixFile.h"
#include "store/TMailboxIndexHeader.h"
#include "store/TMailboxIndexRecord.h"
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

// Elapsed wall time since from, in seconds, on the steady clock.
double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// ru_maxrss is the process's highest resident size so far; it never falls, so the growth figures
// below are differences between peaks.
long PeakRssKiB()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Writes a pair of count messages of textSize bytes, streaming; with
// trashEvery > 0 every trashEvery-th text is left out of the index as trash.
void WritePair(const std::string& folder, const std::string& stem, int count, int textSize, int trashEvery)
{
    // Each text is exactly textSize bytes: textSize - 3 letters, CR LF and a NUL; for textSize
    // 8192 that is 8189 letters plus 3.
    std::string text(std::size_t(textSize - 3), 'x');
    text += "\r\n";
    text += '\0';
    std::ofstream idx(folder + stem + ".idx", std::ios::binary | std::ios::trunc);
    std::ofstream mbx(folder + stem + ".mbx", std::ios::binary | std::ios::trunc);
    // A zeroed record-sized block holds the header's place; the real header overwrites it once the
    // totals are known.
    idx << std::string(TMailboxIndexRecord::kSize, '\0');
    std::int32_t kept = 0, trash = 0, size = 0;
    for (int i = 0; i < count; ++i) {
        // A text's offset is the message file's length before it is written, so offsets run 0,
        // textSize, 2 * textSize and so on.
        const std::int32_t offset = size;
        mbx << text;
        size += textSize;
        // The text of a trashed message is still written to the .mbx, but no record is written for
        // it; with trashEvery 2, i = 0, 2, 4 ... are trash, which is half of an even count.
        if (trashEvery > 0 && i % trashEvery == 0) {
            trash += textSize;
            continue;
        }
        TMailboxIndexRecord r;
        r.From = "someone@example.org";
        r.To = "me@example.org";
        r.Subject = "message " + std::to_string(i);
        r.Date = "Tue, 15 Dec 2026 10:00:00 +0000";
        r.Size = textSize;
        r.Lines = 1;
        r.Offset = offset;
        r.Flag = 'V';
        const auto b = r.Encode();
        idx.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        ++kept;
    }
    TMailboxIndexRecord::Bytes header{};
    // The header is encoded into a buffer of one record's size: the message file size, the trash
    // bytes, the size again and the count of kept records.
    TMailboxIndexHeader{size, trash, size, kept}.EncodeInto(header.data());
    idx.seekp(0);
    idx.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
}

// Copies in 1 MiB blocks and fsyncs before timing stops, so the baseline includes getting the copy
// onto the disk.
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
    // Both environment variables are set before the store is made, and they point into the
    // temporary folder that is removed at the end.
    QCoreApplication app(argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    ::setenv("ZVK_REGISTRY", (dir + "registry.reg").c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", (dir + "program/").c_str(), 1);
    const std::string folder = dir + "mailbox/";

    TNMailBox box;
    // The pairs written below are named big, the fifth entry of this list, which the code selects
    // as number 5.
    box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "big=Big"});
    box.SetMailBoxDirectory(folder);

    // Compacting 100 MiB whose half is trash.
    const int textSize = 8192, count = 100 * 1024 * 1024 / textSize;
    double copyBest = 1e9, compactBest = 1e9;
    long rssGrowth = 0;
    // The pair is written anew each round because compacting changes it; the best of three rounds
    // is kept.
    for (int round = 0; round < 3; ++round) {
        WritePair(folder, "big", count, textSize, 2);
        copyBest = std::min(copyBest, CopyFile(folder + "big.mbx", dir + "copy.mbx"));
        ::unlink((dir + "copy.mbx").c_str());
        // Selected again after each rewrite, so the store reads the fresh pair.
        box.SetCurrentMailBoxNumber(5);
        const long rssBefore = PeakRssKiB();
        const auto start = Clock::now();
        box.CompactMailBox();
        compactBest = std::min(compactBest, Seconds(start));
        // Because the peak never falls, a later round adds growth only if it passes the peak of an
        // earlier one.
        rssGrowth = std::max(rssGrowth, PeakRssKiB() - rssBefore);
    }
    std::printf("compact 100 MiB, half trash: %.1f ms; copying the .mbx: %.1f ms; ratio %.2f (limit 2); "
                "peak memory growth %ld KiB\n",
                compactBest * 1e3, copyBest * 1e3, compactBest / copyBest, rssGrowth);

    // Listing a full mailbox.
    WritePair(folder, "big", 32767, 64, 0);
    double readBest = 1e9, listBest = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        const std::string bytes = ReadWholeFile(folder + "big.idx");
        readBest = std::min(readBest, Seconds(start));
        start = Clock::now();
        box.SetCurrentMailBoxNumber(5);
        std::size_t seen = 0;
        // Selecting each message in turn and reading its subject is the listing timed against a
        // plain read of the index bytes.
        for (int n = 1; n <= box.CurrentMailBoxMessages(); ++n) {
            box.SetMsg_Number(n);
            seen += box.Msg_Subject.size();
        }
        listBest = std::min(listBest, Seconds(start));
        // The sums are used so the work cannot be skipped; an empty result ends the bench with 1.
        if (seen == 0 || bytes.empty())
            return 1;
    }
    std::printf("select + read 32767 records: %.2f ms; reading the .idx bytes: %.2f ms; ratio %.2f (limit 5)\n",
                listBest * 1e3, readBest * 1e3, listBest / readBest);

    // Appending 10,000 messages of 4 KiB.
    box.EmptyMailBox(5);
    // 4096 / 64 = 64 lines of 62 bytes; with a line break each that is 64 bytes a line, 4 KiB a
    // message.
    const std::vector<std::string> lines(4096 / 64, std::string(62, 'y'));
    const auto start = Clock::now();
    for (int i = 0; i < 10000; ++i) {
        // Each append reselects the mailbox and fills the message fields before AppendMessage, as
        // a single append from a window would.
        box.SetCurrentMailBoxNumber(5);
        box.Msg_Text = lines;
        box.Msg_Subject = "append " + std::to_string(i);
        box.Msg_Flag = 'U';
        box.AppendMessage();
    }
    const double appendTime = Seconds(start);
    std::printf("append 10000 messages of 4 KiB: %.2f s, %.0f messages/s; each append flushes the text "
                "(fdatasync of .mbx), then its record and then the header (two fdatasync of .idx)\n",
                appendTime, 10000 / appendTime);

    std::filesystem::remove_all(dir);
    return 0;
}
