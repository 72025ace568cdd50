// A whole mail check of 1,000 messages of 20 KiB from a local Dovecot, stored
// in mailbox 1, against Debian's mpop delivering the same messages to an mbox
// file in the same run.
#include "LocalPeers.h"
#include "MpopBaseline.h"
#include "client/TMailMainForm.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
        const int count = 1000;
        AddBenchMessages(dovecot, count, "A Sender <a@example.org>");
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

        const MpopResult baseline = RunMpop(dovecot.Port(), "alice", "secret", dir);
        const bool ran = baseline.Ran;
        const double theirs = baseline.Seconds;
        std::printf("bench_mail_check: %d messages of 20 KiB checked and stored: ZvkMail32 %.3f s, mpop %.3f s%s, "
                    "ratio %.2f\n",
                    stored, ours, theirs, ran ? "" : " (mpop failed)", theirs > 0 ? ours / theirs : 0.0);
        rc = stored == count ? 0 : 1;
    }
    std::filesystem::remove_all(dir);
    return rc;
}
