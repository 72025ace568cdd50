// Fetching 1,000 messages of 20 KiB from a local Dovecot: GetMail against
// Debian's mpop on the same mailbox in the same run.
#include "LocalPeers.h"
#include "MpopBaseline.h"
#include "transport/GetMail.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>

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
        const int count = 1000;
        AddBenchMessages(dovecot, count, "a@example.org");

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

        const MpopResult baseline = RunMpop(dovecot.Port(), "alice", "secret", dir);
        const bool ran = baseline.Ran;
        const double theirs = baseline.Seconds;
        std::printf("bench_pop3_fetch: %d messages of 20 KiB: GetMail %.3f s, mpop %.3f s%s, ratio %.2f\n", fetched, ours,
                    theirs, ran ? "" : " (mpop failed)", theirs > 0 ? ours / theirs : 0.0);
        rc = fetched == count ? 0 : 1;
    }
    std::filesystem::remove_all(dir);
    return rc;
}
