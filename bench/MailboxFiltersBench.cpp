// The filter run over "Messages Received": 10,000 messages against 50
// filter entries in 5 user mailboxes, run alternately against
// - reading the same messages once from the store;
// - grep -ciF -f over the same message file with the same 50 entries (both
//   as whole processes);
// - itself without matches, when the last entry matches some messages
//   (those are moved, each batch durable on disk).
// The run is the client's: steps of the pass on a zero-time timer. Every
// side starts from freshly seeded files that are on disk already, so that no
// side pays for flushing the seed.

#include "PairedRuns.h"
#include "SeedMailbox.h"
#include "client/core/FilterRun.h"
#include "client/core/MailboxFilters.h"
#include "store/TNMailBox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kUserStems[] = {"u1", "u2", "u3", "u4", "u5"};
constexpr int kEntriesPerMailbox = 10;
constexpr int kTextSize = 4096;

std::vector<std::string> Entries(const char* stem, bool lastMatches)
{
    std::vector<std::string> entries;
    for (int k = 0; k < kEntriesPerMailbox; ++k)
        entries.push_back(std::string("no such text ") + stem + "-" + std::to_string(k));
    if (lastMatches && std::string(stem) == "u5")
        entries.back() = "message 7";
    return entries;
}

// Entries that occur in no seeded message; with lastMatches the last entry of
// the last mailbox is "message 7" (messages 7, 70-79, 700-799, 7000-7999:
// one in nine of 10,000).
void WriteFilters(const std::string& folder, bool lastMatches)
{
    for (const char* stem : kUserStems)
        SaveFilterFile(folder + stem + ".fil", Entries(stem, lastMatches));
}

// The entries that match nothing as grep reads them: one a line, LF only.
void WritePatterns(const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const char* stem : kUserStems)
        for (const auto& e : Entries(stem, false))
            out << e << '\n';
}

void SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

void Seed(const std::string& folder, int count)
{
    // Lines of ordinary text, so a search meets its first letter often.
    WriteSeedPair(folder, "m0", count, kTextSize, 0,
                  "Received: from mail.example.org by mx.example.net; "
                  "the quick brown fox jumps over the lazy dog");
    for (const char* stem : kUserStems)
        WriteSeedPair(folder, stem, 0, kTextSize);
    for (const std::string stem : {"m0", "u1", "u2", "u3", "u4", "u5"})
        for (const char* ext : {".idx", ".mbx"})
            SyncFile(folder + stem + ext);
    SyncFile(folder);
}

std::vector<std::string> MailboxList()
{
    std::vector<std::string> list = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"};
    for (const char* stem : kUserStems)
        list.push_back(std::string(stem) + "=User " + stem);
    return list;
}

struct Host final : FilterRunHost {
    void BetweenMessages(int, int) override {}
};

// The client's filter run over mailbox 1 in the order of the store; the
// number moved, or -1 when it failed.
int RunFilters(TNMailBox& box)
{
    Host host;
    const MessageRows rows{[&box] { return box.MailBoxMessageCount(1); }, [](std::int32_t row) { return row + 1; }};
    FilterRun run(box, LoadMailboxFilters(box), rows, host);
    QEventLoop loop;
    std::optional<RunOutcome> outcome;
    run.OnFinished = [&](const RunOutcome& o) {
        outcome = o;
        loop.quit();
    };
    run.Start();
    loop.exec();
    if (!outcome || !outcome->Completed) {
        std::fprintf(stderr, "the filter run failed: %s\n", outcome ? outcome->Reason.c_str() : "no end");
        return -1;
    }
    return run.Moved();
}

double ReadOnce(TNMailBox& box)
{
    const double start = NowSeconds();
    box.SetCurrentMailBoxNumber(1);
    std::size_t lines = 0;
    for (std::int32_t n = 1; n <= box.CurrentMailBoxMessages(); ++n) {
        box.SetMsg_Number(n);
        box.LoadMessageText();
        lines += box.Msg_Text.size();
    }
    const double seconds = NowSeconds() - start;
    box.SetCurrentMailBoxNumber(2);
    return lines ? seconds : -1;
}

// The other process: one filter run over the mailbox folder; 0 when it went.
int PassProcess(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TNMailBox box;
    box.SetMailBoxes(MailboxList());
    box.SetMailBoxDirectory(argv[2]);
    return RunFilters(box) >= 0 ? 0 : 1;
}

// grep in the C locale: its case folding is then ASCII's, as the filters' is.
ProcessRun Grep(const std::vector<std::string>& argv)
{
    const char* before = std::getenv("LC_ALL");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("LC_ALL", "C", 1);
    const ProcessRun r = RunProcess(argv, {}, "/dev/null");
    if (kept)
        ::setenv("LC_ALL", kept->c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    PrintBenchStart("bench_mailbox_filters", "the same freshly seeded files, on disk before each run");
    if (argc == 3 && std::strcmp(argv[1], "--pass") == 0)
        return PassProcess(argc, argv);
    QCoreApplication app(argc, argv);
    const std::string dir = MakeScratchInstallation();
    if (dir.empty())
        return 1;
    const std::string folder = dir + "mailbox/";
    std::filesystem::create_directories(folder);

    TNMailBox box;
    box.SetMailBoxes(MailboxList());
    box.SetMailBoxDirectory(folder);
    for (const char* stem : {"m1", "m2", "m3"})
        WriteSeedPair(folder, stem, 0, 64);

    const int count = BenchQuick() ? 2000 : 10000;
    const std::string what = std::to_string(count) + " messages of " + std::to_string(kTextSize) +
                             " bytes, 50 entries in 5 mailboxes, ";
    int moved[2] = {0, 0}; // by the last run without and with matches
    const auto pass = [&](bool matches) {
        WriteFilters(folder, matches);
        Seed(folder, count);
        const double start = NowSeconds();
        moved[matches] = RunFilters(box);
        const double seconds = NowSeconds() - start;
        return moved[matches] >= 0 ? seconds : -1;
    };
    const auto read = [&] {
        Seed(folder, count);
        return ReadOnce(box);
    };

    PrintPairs(what + "none matching", "filter run", "reading each message once",
               RunPairs(
                   BenchPairs(), [&] { return pass(false); }, read));

    // Both as whole processes over the same bytes: the message file and the 50 entries.
    WriteFilters(folder, false);
    Seed(folder, count);
    const std::string patterns = dir + "patterns.txt";
    WritePatterns(patterns);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string grep = std::filesystem::exists("/usr/bin/grep") ? "/usr/bin/grep" : "/bin/grep";
    PrintPairs(what + "none matching, whole processes", "filter run", "grep -ciF -f (C locale)",
               RunPairs(
                   BenchPairs(),
                   [&] {
                       const ProcessRun r = RunProcess({self, "--pass", folder}, {}, "/dev/null");
                       return r.Ok ? r.Seconds : -1;
                   },
                   [&] {
                       // grep says 1 when no line matched, as here.
                       const ProcessRun r = Grep({grep, "-ciF", "-f", patterns, folder + "m0.mbx"});
                       return r.ExitCode == 1 ? r.Seconds : -1;
                   }));

    PrintPairs(what + "the last matching some", "filter run", "reading each message once",
               RunPairs(
                   BenchPairs(), [&] { return pass(true); }, read));
    std::printf("  moved %d\n", moved[1]);

    PrintPairs(what + "the last matching some against none matching", "filter run with moves", "filter run without",
               RunPairs(
                   BenchPairs(), [&] { return pass(true); }, [&] { return pass(false); }));
    std::printf("  moved %d and %d\n", moved[1], moved[0]);

    std::filesystem::remove_all(dir);
    PrintBenchEnd("bench_mailbox_filters");
    return 0;
}
