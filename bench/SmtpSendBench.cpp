// Writing and sending a message with a 20 MiB attachment to Postfix's
// smtp-sink on loopback, each side a whole process, alternately: SendMail
// against Python's email package encoding the same attachment into msmtp,
// and against curl sending the message ready-made. Also prints SendMail's
// peak memory.
#include "LocalPeers.h"
#include "PairedRuns.h"
#include "transport/SendMail.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// The child: sends the attachment at path through port; exit code 0 when sent.
int Send(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SendMail mail;
    mail.SMTP_Server = "127.0.0.1";
    mail.SMTP_Port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    mail.FROM_Address = "alice@example.org";
    mail.ListTo = {"bob@example.org"};
    mail.Subject = "big";
    mail.MailText = {"see attachment"};
    TSendAttachment a;
    a.FilePath = argv[3];
    mail.AddAttachment(a);
    QEventLoop loop;
    std::string error;
    mail.OnMailError = [&](SendMail*, SendMailError, const std::string& t) { error = t; };
    mail.OnDone = [&](SendMail*) { loop.quit(); };
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    mail.SetAction(TMailAction::Send_Mail);
    loop.exec();
    if (!error.empty())
        std::fprintf(stderr, "%s\n", error.c_str());
    return error.empty() && mail.Transfer_OK ? 0 : 1;
}

// Python's email package writing the same message to its output.
const char kEncode[] =
    "import sys\nfrom email import policy\nfrom email.message import EmailMessage\n"
    "m=EmailMessage(policy=policy.SMTP)\nm['From']='alice@example.org'\nm['To']='bob@example.org'\n"
    "m['Subject']='big'\nm.set_content('see attachment')\n"
    "m.add_attachment(open(sys.argv[1],'rb').read(),maintype='application',subtype='octet-stream',"
    "filename='big.bin')\nsys.stdout.buffer.write(m.as_bytes())\n";

} // namespace

int main(int argc, char** argv)
{
    PrintBenchStart("bench_smtp_send", "the same attachment to the same server on loopback; each side a whole process");
    if (argc == 4 && std::strcmp(argv[1], "--send") == 0)
        return Send(argc, argv);
    QCoreApplication app(argc, argv);
    if (!std::filesystem::exists("/usr/sbin/smtp-sink") || !std::filesystem::exists("/usr/bin/msmtp") ||
        !std::filesystem::exists("/usr/bin/curl")) {
        std::printf("bench_smtp_send: skipped (smtp-sink, msmtp or curl missing)\n");
        return 0;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-smtp-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    {
        // Written in small blocks, so the peak memory before the send stays low.
        std::ofstream out(dir + "big.bin", std::ios::binary);
        std::mt19937_64 rng(9);
        std::string block(1024 * 1024, '\0');
        for (int b = 0; b < 20; ++b) {
            for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
                std::uint64_t v = rng();
                std::memcpy(&block[i], &v, 8);
            }
            out << block;
        }
    }
    std::uint16_t port = FreeLocalPort();
    QProcess sink;
    QStringList sinkArgs = {"-c", "127.0.0.1:" + QString::number(port), "100"};
    if (::geteuid() == 0)
        sinkArgs.prepend("nobody"), sinkArgs.prepend("-u");
    sink.start("/usr/sbin/smtp-sink", sinkArgs);
    sink.waitForStarted(5000);
    RunEventsUntil([&] { return false; }, 500);

    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string portText = std::to_string(port);
    long peak = 0;
    const auto ours = [&] {
        const ProcessRun r = RunProcess({self, "--send", portText, dir + "big.bin"});
        peak = std::max(peak, r.PeakKiB);
        return r.Ok ? r.Seconds : -1;
    };
    const std::vector<std::string> msmtp = {"/usr/bin/msmtp",
                                            "--host=127.0.0.1",
                                            "--port=" + portText,
                                            "--auth=off",
                                            "--tls=off",
                                            "--from=alice@example.org",
                                            "--",
                                            "bob@example.org"};
    // The baseline does the same encoding work: Python writes the message into msmtp.
    const PairedFigures encoded = RunPairs(BenchPairs(), ours, [&] {
        const ProcessRun r = RunProcess({"/usr/bin/python3", "-c", kEncode, dir + "big.bin"}, {}, {}, {msmtp});
        return r.Ok ? r.Seconds : -1;
    });
    PrintPairs("bench_smtp_send: 20 MiB attachment, encoded by each side", "SendMail process", "python3 | msmtp",
               encoded);
    std::printf("  SendMail process peak memory %ld KiB\n", peak);
    // curl sends a ready message in large writes: the transfer alone.
    RunProcess({"/usr/bin/python3", "-c", kEncode, dir + "big.bin"}, {}, dir + "big.eml");
    const PairedFigures ready = RunPairs(BenchPairs(), ours, [&] {
        const ProcessRun r = RunProcess({"/usr/bin/curl", "-s", "--url", "smtp://127.0.0.1:" + portText, "--mail-from",
                                         "alice@example.org", "--mail-rcpt", "bob@example.org", "-T", dir + "big.eml"});
        return r.Ok ? r.Seconds : -1;
    });
    PrintPairs("bench_smtp_send: 20 MiB attachment, curl sending it ready-made", "SendMail process", "curl", ready);
    sink.terminate();
    sink.waitForFinished(3000);
    std::filesystem::remove_all(dir);
    PrintBenchEnd("bench_smtp_send");
    return encoded.Ours.empty() ? 1 : 0;
}
