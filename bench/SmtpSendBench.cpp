// Writing and sending a message with a 20 MiB attachment to Postfix's
// smtp-sink on loopback: SendMail against msmtp sending the same attachment
// (already encoded by Python's email package) in the same run. Also prints
// how much the process grew while sending.
#include "LocalPeers.h"
#include "transport/SendMail.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {

long MaxRssKiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!std::filesystem::exists("/usr/sbin/smtp-sink") || !std::filesystem::exists("/usr/bin/msmtp")) {
        std::printf("bench_smtp_send: skipped (smtp-sink or msmtp missing)\n");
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

    long rssBefore = MaxRssKiB();
    SendMail mail;
    mail.SMTP_Server = "127.0.0.1";
    mail.SMTP_Port = port;
    mail.FROM_Address = "alice@example.org";
    mail.ListTo = {"bob@example.org"};
    mail.Subject = "big";
    mail.MailText = {"see attachment"};
    TSendAttachment a;
    a.FilePath = dir + "big.bin";
    mail.AddAttachment(a);
    bool done = false;
    std::string error;
    mail.OnMailError = [&](SendMail*, SendMailError, const std::string& t) { error = t; };
    mail.OnDone = [&](SendMail*) { done = true; };
    QElapsedTimer t;
    t.start();
    mail.SetAction(TMailAction::Send_Mail);
    RunEventsUntil([&] { return done; }, 300000);
    double ours = t.elapsed() / 1000.0;
    long grown = MaxRssKiB() - rssBefore;

    // The same attachment as a ready message for msmtp.
    RunPython({"-c",
               "import sys\nfrom email import policy\nfrom email.message import EmailMessage\n"
               "m=EmailMessage(policy=policy.SMTP)\nm['From']='alice@example.org'\nm['To']='bob@example.org'\n"
               "m['Subject']='big'\nm.set_content('see attachment')\n"
               "m.add_attachment(open(sys.argv[1],'rb').read(),maintype='application',subtype='octet-stream',filename='big.bin')\n"
               "open(sys.argv[2],'wb').write(m.as_bytes())\n",
               QString::fromStdString(dir + "big.bin"), QString::fromStdString(dir + "big.eml")});
    QProcess msmtp;
    msmtp.setStandardInputFile(QString::fromStdString(dir + "big.eml"));
    t.restart();
    msmtp.start("/usr/bin/msmtp", {"--host=127.0.0.1", "--port=" + QString::number(port), "--auth=off", "--tls=off",
                                   "--from=alice@example.org", "--", "bob@example.org"});
    bool ran = msmtp.waitForFinished(300000) && msmtp.exitCode() == 0;
    double theirs = t.elapsed() / 1000.0;
    sink.terminate();
    sink.waitForFinished(3000);
    std::printf("bench_smtp_send: 20 MiB attachment: SendMail %.3f s%s, msmtp %.3f s%s, ratio %.2f; memory grew %ld KiB\n", ours,
                error.empty() && mail.Transfer_OK ? "" : " (failed)", theirs, ran ? "" : " (failed)",
                theirs > 0 ? ours / theirs : 0.0, grown);
    std::filesystem::remove_all(dir);
    return mail.Transfer_OK ? 0 : 1;
}
