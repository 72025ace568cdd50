// A whole mail check of 1,000 messages of 20 KiB from a local Dovecot, stored
// in mailbox 1, against Debian's mpop delivering the same messages to an mbox
// file in the same run.
#include "LocalPeers.h"
#include "client/TMailMainForm.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

int main(int argc, char** argv)
{
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-check-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    dir += "/";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("ZVK_REGISTRY", (dir + "registry.reg").c_str(), 1);
    ::setenv("ZVK_PROGRAM_DIR", (dir + "program/").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "run").c_str(), 1);
    std::filesystem::create_directories(dir + "run");
    std::filesystem::permissions(dir + "run", std::filesystem::perms::owner_all);
    QApplication app(argc, argv);
    int rc = 0;
    {
        DovecotServer dovecot(dir, "alice", "secret");
        if (!dovecot.Problem().empty()) {
            std::printf("bench_mail_check: skipped (%s)\n", dovecot.Problem().c_str());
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
            dovecot.AddMessage(std::to_string(i) + ".m", "From: A Sender <a@example.org>\r\nSubject: m" +
                                                            std::to_string(i) + "\r\n\r\n" + body);
        }
        {
            TWinRegistry reg(BuildSettingsKey());
            reg.WriteString("User", "Name", "Alice");
            reg.WriteString("User", "ID", "alice");
            reg.WriteString("SMTP", "Server", "127.0.0.1");
            reg.WriteString("POP3", "Server", "127.0.0.1");
        }
        TMailMainForm window;
        window.show(); // start-up: settings, mailboxes
        Settings.POP3.Port = dovecot.Port();
        Settings.POP3.Password = "secret";
        Settings.Options.DeleteFromHost = false;

        QElapsedTimer t;
        t.start();
        window.CheckMail2Click();
        const double ours = t.elapsed() / 1000.0;
        window.Mailbox->SetCurrentMailBoxNumber(1);
        const int stored = window.Mailbox->CurrentMailBoxMessages();

        const std::string mbox = dir + "mpop.mbox";
        QProcess mpop;
        mpop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t.restart();
        mpop.start("/usr/bin/mpop", {"--host=127.0.0.1", "--port=" + QString::number(dovecot.Port()), "--user=alice",
                                     "--passwordeval=echo secret", "--auth=user", "--tls=off", "--keep=on",
                                     "--only-new=off", "--uidls-file=" + QString::fromStdString(dir + "uidls"),
                                     "--delivery=mbox," + QString::fromStdString(mbox), "--quiet"});
        const bool ran = mpop.waitForFinished(600000) && mpop.exitCode() == 0;
        const double theirs = t.elapsed() / 1000.0;
        std::printf("bench_mail_check: %d messages of 20 KiB checked and stored: ZvkMail32 %.3f s, mpop %.3f s%s, "
                    "ratio %.2f\n",
                    stored, ours, theirs, ran ? "" : " (mpop failed)", theirs > 0 ? ours / theirs : 0.0);
        rc = stored == count ? 0 : 1;
    }
    std::filesystem::remove_all(dir);
    return rc;
}
