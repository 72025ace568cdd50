// Fetching 1,000 messages of 20 KiB from a local Dovecot: GetMail against
// Debian's mpop on the same mailbox in the same run.
#include "LocalPeers.h"
#include "transport/GetMail.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <random>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-pop3-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    int rc = 0;
    {
        DovecotServer dovecot(dir, "alice", "secret");
        if (!dovecot.Problem().empty()) {
            std::printf("bench_pop3_fetch: skipped (%s)\n", dovecot.Problem().c_str());
            std::filesystem::remove_all(dir);
            return 0;
        }
        std::mt19937 rng(1);
        const int count = 1000;
        for (int i = 0; i < count; ++i) {
            std::string body;
            while (body.size() < 20 * 1024) {
                std::string line(72, ' ');
                for (char& c : line)
                    c = static_cast<char>('a' + rng() % 26);
                body += line + "\r\n";
            }
            dovecot.AddMessage(std::to_string(i) + ".m", "From: a@example.org\r\nSubject: m" + std::to_string(i) + "\r\n\r\n" + body);
        }

        GetMail mail;
        mail.Mail_Server = "127.0.0.1";
        mail.Mail_Port = dovecot.Port();
        mail.User_ID = "alice";
        mail.User_Password = "secret";
        int fetched = 0;
        bool done = false;
        mail.OnMessageLoaded = [&](GetMail*) { ++fetched; };
        mail.OnDone = [&](GetMail*) { done = true; };
        QElapsedTimer t;
        t.start();
        mail.SetMail_Action(TGetMailAction::Get_Mail);
        RunEventsUntil([&] { return done; }, 600000);
        double ours = t.elapsed() / 1000.0;

        std::string mbox = dir + "mpop.mbox";
        QProcess mpop;
        mpop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t.restart();
        mpop.start("/usr/bin/mpop", {"--host=127.0.0.1", "--port=" + QString::number(dovecot.Port()), "--user=alice",
                                     "--passwordeval=echo secret", "--auth=user", "--tls=off", "--keep=on",
                                     "--only-new=off", "--uidls-file=" + QString::fromStdString(dir + "uidls"),
                                     "--delivery=mbox," + QString::fromStdString(mbox), "--quiet"});
        bool ran = mpop.waitForFinished(600000) && mpop.exitCode() == 0;
        double theirs = t.elapsed() / 1000.0;
        std::printf("bench_pop3_fetch: %d messages of 20 KiB: GetMail %.3f s, mpop %.3f s%s, ratio %.2f\n", fetched, ours,
                    theirs, ran ? "" : " (mpop failed)", theirs > 0 ? ours / theirs : 0.0);
        rc = fetched == count ? 0 : 1;
    }
    std::filesystem::remove_all(dir);
    return rc;
}
