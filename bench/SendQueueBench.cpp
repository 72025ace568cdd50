// The send queue of 200 messages of 20 KiB to Postfix's smtp-sink: the
// client's own Send Queued (the real client binary, offscreen, the command
// chosen once its start-up has ended; each message read from the pending
// mailbox, sent, and its copy filed among the sent messages) against msmtp
// sending the same 200 messages as files, one process each, alternately in
// the same run. Both go through a relay that delays each direction by half a
// round trip of 0, 20 or 60 ms, and both have Nagle's algorithm turned off
// by a preloaded shim, so neither waits for the server's delayed ACK of a
// small write (msmtp otherwise stalls 40 ms a message on loopback). Each run
// is timed at the relay, from the first connection to the answer to the
// last QUIT, and as whole processes (the client's from its start to that
// answer; msmtp's every process one after another).
// $ZVK_BENCH_QUICK sends 20.
#include "LocalPeers.h"
#include "DelayProxy.h"
#include "PairedRuns.h"
#include "SeedMailbox.h"
#include "client/core/OutgoingLayout.h"
#include "store/Settings.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "store/records/TMailboxIndexHeader.h"
#include "store/records/TMailboxIndexRecord.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kTextBytes = 20 * 1024;
// A client that has not sent its queue by then has failed.
constexpr double kQueueLimitSeconds = 600;
const std::vector<std::string> kMailboxes = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can",
                                             "m3=Pending Messages"};

// The stored layout of message n, as Send later writes it.
std::vector<std::string> QueuedText(int n)
{
    ComposedMessage m;
    m.From = "ann@example.org";
    m.To = {"bob@example.org|Bob Doe"};
    m.Subject = "Queued message " + std::to_string(n);
    for (int i = 0; static_cast<int>(m.Lines.size()) * 78 < kTextBytes; ++i)
        m.Lines.push_back(std::string(76, static_cast<char>('a' + (i + n) % 26)));
    return OutgoingLayout::BuildMessageText(m, Settings, "Wed, 16 Dec 2026 01:00:00");
}

struct QueueBench {
    std::string dir, client, shim;
    int count = 0;
    std::string ProgramDir() const { return dir + "run/program/"; }
};

void SeedSettings(const QueueBench& b, std::uint16_t smtpPort)
{
    fs::remove(b.dir + "run/registry.reg");
    TWinRegistry reg(BuildSettingsKey());
    reg.BeginUpdate();
    reg.WriteString("User", "Name", "Ann Example");
    reg.WriteString("User", "ID", "ann");
    reg.WriteString("User", "RetAddress", "ann@example.org");
    reg.WriteString("SMTP", "Server", "127.0.0.1");
    reg.WriteInteger("SMTP", "Port", smtpPort);
    reg.WriteString("POP3", "Server", "127.0.0.1");
    reg.WriteBool("Options", "AutoCheckStart", false);
    reg.WriteBool("AdvOptions", "CheckWhenSending", false);
}

// The relay's figure of the sessions since before: from the first one's
// connection to the last one's answer to QUIT; negative unless count ended.
double RelayFigure(const DelayProxy& relay, int before, int count, double& lastReply)
{
    const std::vector<DelayProxy::Session> all = relay.EndedSessions();
    if (static_cast<int>(all.size()) < before + count)
        return -1;
    double first = 1e300;
    lastReply = 0;
    for (std::size_t i = std::size_t(before); i < all.size(); ++i) {
        first = std::min(first, all[i].Accepted);
        lastReply = std::max(lastReply, all[i].LastReply);
    }
    return lastReply - first;
}

struct QueueRun {
    double Relay = -1, Whole = 0;
};

// The client started on the queue as Send later leaves it; Send Queued is
// chosen at the end of its start-up; it is ended by a termination signal
// once the relay has seen every message's session end.
QueueRun RunClient(const QueueBench& b, const DelayProxy& relay)
{
    QueueRun r;
    fs::remove_all(b.dir + "run");
    fs::create_directories(b.ProgramDir());
    fs::copy(b.dir + "pristine", b.ProgramDir() + "mailbox", fs::copy_options::recursive);
    fs::permissions(b.ProgramDir() + "mailbox", fs::perms::owner_all);
    SeedSettings(b, relay.Port());
    const int before = relay.SessionsEnded();
    char* args[] = {const_cast<char*>(b.client.c_str()), nullptr};
    const double start = NowSeconds();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args, environ) != 0)
        return r;
    while (relay.SessionsEnded() < before + b.count && NowSeconds() - start < kQueueLimitSeconds) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::printf("  client run failed: it ended before its queue was sent\n");
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double lastReply = 0;
    const double relayFigure = RelayFigure(relay, before, b.count, lastReply);
    ::kill(pid, relayFigure < 0 ? SIGKILL : SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::int32_t sent = IndexCount(b.ProgramDir() + "mailbox/m1.idx");
    const std::int32_t pending = IndexCount(b.ProgramDir() + "mailbox/m3.idx");
    if (relayFigure < 0 || sent != b.count || pending != 0) {
        std::printf("  client run failed: %d of %d sent copies filed, %d left pending\n", sent, b.count, pending);
        return r;
    }
    r.Relay = relayFigure;
    r.Whole = lastReply - start;
    return r;
}

QueueRun RunMsmtp(const QueueBench& b, const DelayProxy& relay)
{
    QueueRun r;
    const int before = relay.SessionsEnded();
    const double start = NowSeconds();
    for (int n = 1; n <= b.count; ++n) {
        const ProcessRun p = RunProcess({"/usr/bin/msmtp", "--host=127.0.0.1", "--port=" + std::to_string(relay.Port()),
                                         "--auth=off", "--tls=off", "--from=ann@example.org", "--", "bob@example.org"},
                                        b.dir + "files/" + std::to_string(n) + ".eml");
        if (!p.Ok)
            return r;
    }
    r.Whole = NowSeconds() - start;
    for (int i = 0; i < 2500 && relay.SessionsEnded() < before + b.count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double lastReply = 0;
    r.Relay = RelayFigure(relay, before, b.count, lastReply);
    return r;
}

// The queue as Send later leaves it, in pristine/, and the same messages as files.
void SeedQueue(const QueueBench& b)
{
    Settings.User.Name = "Ann Example";
    TNMailBox box;
    TAttachmentManager attachments;
    box.SetMailBoxes(kMailboxes);
    box.SetMailBoxDirectory(b.dir + "pristine/");
    attachments.SetAttachmentDirectory(b.dir + "pristine/attach/");
    attachments.Loaded();
    fs::create_directories(b.dir + "files");
    for (int n = 1; n <= b.count; ++n) {
        box.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
        box.Msg_Text = QueuedText(n);
        box.Msg_From = "ann@example.org";
        box.Msg_Subject = "Queued message " + std::to_string(n);
        box.Msg_Flag = 'U';
        box.AppendMessage();
        std::ofstream file(b.dir + "files/" + std::to_string(n) + ".eml", std::ios::binary);
        for (const std::string& l : box.Msg_Text)
            file << l << "\r\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!fs::exists("/usr/sbin/smtp-sink") || !fs::exists("/usr/bin/msmtp")) {
        std::printf("bench_send_queue: skipped (smtp-sink or msmtp missing)\n");
        return 0;
    }
    QueueBench b;
    b.dir = MakeScratchInstallation();
    if (b.dir.empty())
        return 1;
    const char* client = std::getenv("ZVK_BENCH_CLIENT");
    b.client = client && *client ? client : ZVK_CLIENT_BINARY;
    b.shim = ZVK_NO_DELAY_SHIM;
    b.count = BenchQuick() ? 20 : 200;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZVK_REGISTRY", (b.dir + "run/registry.reg").c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", (b.dir + "run/program/").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (b.dir + "xdg").c_str(), 1);
    ::setenv("ZVK_START_COMMAND", "SendQueued1", 1);
    fs::create_directories(b.dir + "xdg");
    fs::permissions(b.dir + "xdg", fs::perms::owner_all);
    SeedQueue(b);

    const std::uint16_t port = FreeLocalPort();
    QProcess sink;
    QStringList sinkArgs = {"-c", "127.0.0.1:" + QString::number(port), "100"};
    if (::geteuid() == 0)
        sinkArgs.prepend("nobody"), sinkArgs.prepend("-u");
    // Its counters go nowhere: a full pipe would stop it.
    sink.setStandardOutputFile(QProcess::nullDevice());
    sink.start("/usr/sbin/smtp-sink", sinkArgs);
    sink.waitForStarted(5000);
    RunEventsUntil([] { return false; }, 500);
    PrintBenchStart("bench_send_queue",
                    "the same messages to the same server through the same relay and round trip, Nagle's "
                    "algorithm off in both (a preloaded shim), one session a message; the client also files "
                    "each sent copy with its syncs, msmtp keeps none");
    // Both sides' children inherit it; the relay and the server, started before, do not.
    ::setenv("LD_PRELOAD", b.shim.c_str(), 1);
    int rc = 0;
    for (const int ms : {0, 20, 60}) {
        const DelayProxy relay(port, {std::chrono::milliseconds(ms), false});
        std::vector<QueueRun> ours, theirs;
        // Warm-up, not counted.
        RunClient(b, relay);
        RunMsmtp(b, relay);
        const PairedFigures f = RunPairs(
            BenchPairs(),
            [&] {
                ours.push_back(RunClient(b, relay));
                return ours.back().Relay;
            },
            [&] {
                theirs.push_back(RunMsmtp(b, relay));
                return theirs.back().Relay;
            });
        const std::string label = "bench_send_queue: " + std::to_string(b.count) +
                                  " queued messages of 20 KiB, round trip " + std::to_string(ms) + " ms";
        PrintPairs(label + ", first connection to the answer to the last QUIT", "ZvkMail32 Send Queued",
                   "msmtp per file", f);
        PairedFigures whole;
        for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
            if (ours[i].Relay >= 0 && theirs[i].Relay >= 0) {
                whole.Ours.push_back(ours[i].Whole);
                whole.Theirs.push_back(theirs[i].Whole);
            }
        PrintPairs(label + ", whole processes (the client's start-up included)", "ZvkMail32", "msmtp", whole);
        if (f.Ours.empty())
            rc = 1;
    }
    ::unsetenv("LD_PRELOAD");
    PrintBenchEnd("bench_send_queue");
    sink.terminate();
    sink.waitForFinished(3000);
    fs::remove_all(b.dir);
    return rc;
}
