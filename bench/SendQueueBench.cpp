// The send queue of 200 messages of 20 KiB to Postfix's smtp-sink on
// loopback: the queue road (each message read from the pending mailbox,
// sent with SendMail, moved to the sent mailbox) in a process of its own,
// against msmtp sending the same 200 messages as files, one process each,
// alternately in the same run. $ZVK_BENCH_QUICK sends 20.
#include "LocalPeers.h"
#include "PairedRuns.h"
#include "SeedMailbox.h"
#include "client/core/OutgoingLayout.h"
#include "client/core/SendQueue.h"
#include "store/Settings.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "transport/SendMail.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr int kTextBytes = 20 * 1024;
const std::vector<std::string> kMailboxes = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can",
                                             "m3=Pending Messages"};

void OpenStore(TNMailBox& box, TAttachmentManager& attachments, const std::string& folder)
{
    box.SetMailBoxes(kMailboxes);
    box.SetMailBoxDirectory(folder);
    attachments.SetAttachmentDirectory(folder + "attach/");
    attachments.Loaded();
}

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

// The child: sends the pending mailbox of folder through port; 0 when all went.
int SendQueued(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Settings.User.Name = "Ann Example";
    Settings.User.RetAddress = "ann@example.org";
    Settings.User.TimeZone = "+0100";
    TNMailBox box;
    TAttachmentManager attachments;
    OpenStore(box, attachments, argv[2]);
    SendQueue queue(box, attachments, Settings);
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[3]));
    while (queue.HasMessages()) {
        SendMail mail;
        mail.SMTP_Server = "127.0.0.1";
        mail.SMTP_Port = port;
        if (queue.PrepareFirst(mail, "Wed, 16 Dec 2026 01:00:00") != SendQueue::Prepared::Ready)
            return 1;
        QEventLoop loop;
        mail.OnDone = [&](SendMail*) { loop.quit(); };
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        mail.SetAction(TMailAction::Send_Mail);
        loop.exec();
        if (!mail.Transfer_OK)
            return 1;
        queue.MoveSent();
    }
    box.SetCurrentMailBoxNumber(2);
    return box.CurrentMailBoxMessages() > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--queue") == 0)
        return SendQueued(argc, argv);
    QCoreApplication app(argc, argv);
    if (!fs::exists("/usr/sbin/smtp-sink") || !fs::exists("/usr/bin/msmtp")) {
        std::printf("bench_send_queue: skipped (smtp-sink or msmtp missing)\n");
        return 0;
    }
    const std::string dir = MakeScratchInstallation();
    if (dir.empty())
        return 1;
    const int count = BenchQuick() ? 20 : 200;
    // The queue as Send later leaves it, and the same messages as files.
    const std::string pristine = dir + "pristine/";
    {
        Settings.User.Name = "Ann Example";
        TNMailBox box;
        TAttachmentManager attachments;
        OpenStore(box, attachments, pristine);
        fs::create_directories(dir + "files");
        for (int n = 1; n <= count; ++n) {
            box.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
            box.Msg_Text = QueuedText(n);
            box.Msg_From = "ann@example.org";
            box.Msg_Subject = "Queued message " + std::to_string(n);
            box.Msg_Flag = 'U';
            box.AppendMessage();
            std::ofstream file(dir + "files/" + std::to_string(n) + ".eml", std::ios::binary);
            for (const std::string& l : box.Msg_Text)
                file << l << "\r\n";
        }
    }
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

    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string portText = std::to_string(port);
    const std::string run = dir + "run/";
    const auto ours = [&] {
        fs::remove_all(run);
        fs::copy(pristine, run, fs::copy_options::recursive);
        const ProcessRun r = RunProcess({self, "--queue", run, portText});
        return r.Ok ? r.Seconds : -1;
    };
    const auto theirs = [&] {
        const double start = NowSeconds();
        for (int n = 1; n <= count; ++n) {
            const ProcessRun r = RunProcess({"/usr/bin/msmtp", "--host=127.0.0.1", "--port=" + portText, "--auth=off",
                                             "--tls=off", "--from=ann@example.org", "--", "bob@example.org"},
                                            dir + "files/" + std::to_string(n) + ".eml");
            if (!r.Ok)
                return -1.0;
        }
        return NowSeconds() - start;
    };
    const PairedFigures f = RunPairs(BenchPairs(), ours, theirs);
    PrintPairs("bench_send_queue: " + std::to_string(count) + " queued messages of 20 KiB", "queue process",
               "msmtp per file", f);
    sink.terminate();
    sink.waitForFinished(3000);
    fs::remove_all(dir);
    return f.Ours.empty() ? 1 : 0;
}
