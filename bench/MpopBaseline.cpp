#include "MpopBaseline.h"

#include <QElapsedTimer>
#include <QProcess>
#include <random>

void AddBenchMessages(DovecotServer& dovecot, int count, const std::string& from)
{
    std::mt19937 rng(1);
    for (int i = 0; i < count; ++i) {
        std::string body;
        while (body.size() < 20 * 1024) {
            std::string line(72, ' ');
            for (char& c : line)
                c = static_cast<char>('a' + rng() % 26);
            body += line + "\r\n";
        }
        dovecot.AddMessage(std::to_string(i) + ".m", "From: " + from + "\r\nSubject: m" + std::to_string(i) + "\r\n\r\n" + body);
    }
}

MpopResult RunMpop(std::uint16_t port, const std::string& user, const std::string& password, const std::string& folder)
{
    QProcess mpop;
    mpop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    mpop.start("/usr/bin/mpop", {"--host=127.0.0.1", "--port=" + QString::number(port),
                                 "--user=" + QString::fromStdString(user),
                                 "--passwordeval=echo " + QString::fromStdString(password), "--auth=user", "--tls=off",
                                 "--keep=on", "--only-new=off", "--uidls-file=" + QString::fromStdString(folder + "uidls"),
                                 "--delivery=mbox," + QString::fromStdString(folder + "mpop.mbox"), "--quiet"});
    MpopResult r;
    r.Ran = mpop.waitForFinished(600000) && mpop.exitCode() == 0;
    r.Seconds = t.elapsed() / 1000.0;
    return r;
}
