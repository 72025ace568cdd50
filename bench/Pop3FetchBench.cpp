// Fetching 20 KiB messages from a local Dovecot: GetMail in a process of its
// own, storing each message in a file and flushing it, against Debian's mpop
// delivering the same messages to an mbox (which it flushes per message),
// alternately, both timed as whole processes.
#include "LocalPeers.h"
#include "MpopBaseline.h"
#include "PairedRuns.h"
#include "transport/GetMail.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// The child: fetches every message of user into path; exit code 0 when all count arrived.
int Fetch(int argc, char** argv)
{
    // The child role, started as "self --fetch port user path count", so argv[2] to argv[5] hold
    // those values.
    QCoreApplication app(argc, argv);
    const int count = std::atoi(argv[5]);
    // Truncated so each run starts empty; if the open fails every write fails, fetched stays below
    // count and the exit code is 1.
    const int out = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    GetMail mail;
    GetMailOptions options;
    options.Mail_Server = "127.0.0.1";
    options.Mail_Port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    options.User_ID = argv[3];
    options.User_Password = "secret";
    int fetched = 0;
    QEventLoop loop;
    mail.OnMessageLoaded = [&](GetMail* m) {
        // Each message gets a From line first and its lines joined with plain newlines, producing
        // an mbox-like record.
        std::string text = "From MAILER-DAEMON\n";
        for (const auto& line : m->Msg_Text)
            text.append(line).append("\n");
        // A message counts only when written in full and flushed to disk, matching the per-message
        // flush of the mpop side.
        if (::write(out, text.data(), text.size()) == ssize_t(text.size()) && ::fdatasync(out) == 0)
            ++fetched;
        // Keep leaves every message on the server, so later runs find all count messages again.
        return GetMailMessageDecision::Keep;
    };
    mail.OnDone = [&](GetMail*) { loop.quit(); };
    // After 600000 ms, ten minutes, the loop quits anyway and the exit code depends on how many
    // messages arrived.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    mail.Start(options);
    loop.exec();
    ::close(out);
    return fetched == count ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    PrintBenchStart("bench_pop3_fetch", "the same messages on a freshly reseeded server; both flush every message");
    // Exactly six arguments with "--fetch" first select the child role.
    if (argc == 6 && std::strcmp(argv[1], "--fetch") == 0)
        return Fetch(argc, argv);
    QCoreApplication app(argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-pop3-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in dir's own buffer.
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    int rc = 0;
    {
        DovecotServer dovecot(dir, "alice", "secret");
        // A server that cannot start skips the benchmark with exit code 0 rather than failing.
        if (!dovecot.Problem().empty()) {
            std::printf("bench_pop3_fetch: skipped (%s)\n", dovecot.Problem().c_str());
            std::filesystem::remove_all(dir);
            return 0;
        }
        const int count = BenchQuick() ? 100 : 1000;
        AddBenchMessages(dovecot, count, "a@example.org");
        // The child is this same binary, resolved to a full path because RunProcess does not
        // search PATH.
        const std::string self = std::filesystem::canonical("/proc/self/exe").string();
        const std::string port = std::to_string(dovecot.Port());
        const PairedFigures f = RunPairs(
            BenchPairs(),
            [&] {
                const ProcessRun r = RunProcess(
                    {self, "--fetch", port, "alice", dir + "ours.mbox", std::to_string(count)});
                // A negative time makes RunPairs leave the pair out.
                return r.Ok ? r.Seconds : -1;
            },
            [&] {
                // mpop starts each run with no UIDL record and no mbox; the GetMail side truncates
                // its own file on open.
                std::filesystem::remove(dir + "uidls");
                std::filesystem::remove(dir + "mpop.mbox");
                const MpopResult r = RunMpop(dovecot.Port(), "alice", "secret", dir);
                return r.Ran ? r.Seconds : -1;
            });
        PrintPairs("bench_pop3_fetch: " + std::to_string(count) + " messages of 20 KiB, each stored and flushed",
                   "GetMail process", "mpop", f);
        // The benchmark fails only when no pair succeeded.
        rc = f.Ours.empty() ? 1 : 0;
    }
    std::filesystem::remove_all(dir);
    PrintBenchEnd("bench_pop3_fetch");
    return rc;
}
