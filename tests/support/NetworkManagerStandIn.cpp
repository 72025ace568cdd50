#include "support/NetworkManagerStandIn.h"

#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdlib>
#include <fstream>

int NetworkManagerStandIn::StartLimitMs = 10000;

namespace {

std::string ReadLine(QProcess& p, QElapsedTimer& clock)
{
    return ReadLineWithin(p, clock, NetworkManagerStandIn::StartLimitMs);
}

} // namespace

NetworkManagerStandIn::NetworkManagerStandIn(std::string folder) : folder_(std::move(folder))
{
    PointSystemBusNowhere(folder_);
}

NetworkManagerStandIn::~NetworkManagerStandIn() { Stop(); }

void NetworkManagerStandIn::PointSystemBusNowhere(const std::string& folder)
{
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder + "no-system-bus").c_str(), 1);
}

bool NetworkManagerStandIn::Start(const std::string& config)
{
    Stop();
    QElapsedTimer clock;
    clock.start();
    EndWithParent(daemon_);
    EndWithParent(standIn_);
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                  QString::fromStdString("--address=unix:tmpdir=" + folder_)});
    // With --print-address=1 the daemon writes its bus address on stdout. An empty line means it
    // did not come up in time.
    address_ = ReadLine(daemon_, clock);
    if (address_.empty())
        return false;
    const std::string configPath = folder_ + "nm-standin.json";
    std::ofstream(configPath) << config;
    // The old journal is removed, so Journal reads only this run's calls.
    QFile::remove(QString::fromStdString(folder_ + "nm-journal.txt"));
    standIn_.start("/usr/bin/python3",
                   {ZVK_NM_STANDIN, QString::fromStdString(address_), QString::fromStdString(configPath),
                    QString::fromStdString(folder_ + "nm-journal.txt")});
    // On failure the bus address stays pointed nowhere, and the processes run until Stop or the
    // destructor.
    if (ReadLine(standIn_, clock) != "ready")
        return false;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    return true;
}

void NetworkManagerStandIn::Stop()
{
    EndProcess(standIn_);
    EndProcess(daemon_);
    address_.clear();
    PointSystemBusNowhere(folder_);
}

std::vector<std::string> NetworkManagerStandIn::Journal() const
{
    std::vector<std::string> lines;
    std::ifstream in(folder_ + "nm-journal.txt");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
