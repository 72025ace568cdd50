#pragma once
// NetworkManager's stand-in (tools/nm_standin.py) on a private D-Bus daemon,
// both started by the test and ended with it. While it runs,
// DBUS_SYSTEM_BUS_ADDRESS names the private bus; before and after, an
// address where nothing listens, so no test reaches the machine's own bus.

#include <QProcess>
#include <string>
#include <vector>

class NetworkManagerStandIn {
public:
    // folder: the test's scratch folder, for the bus socket, config and journal.
    explicit NetworkManagerStandIn(std::string folder);
    ~NetworkManagerStandIn();
    NetworkManagerStandIn(const NetworkManagerStandIn&) = delete;
    NetworkManagerStandIn& operator=(const NetworkManagerStandIn&) = delete;

    // How long the daemon and the stand-in may take to come up.
    static int StartLimitMs;

    // config as tools/nm_standin.py takes it; false when either did not come up.
    bool Start(const std::string& config);
    void Stop();
    const std::string& Address() const { return address_; }
    // The stand-in's record of the calls it served, one a line.
    std::vector<std::string> Journal() const;

    // Points the system bus address nowhere (inside folder).
    static void PointSystemBusNowhere(const std::string& folder);

private:
    std::string folder_;
    std::string address_;
    QProcess daemon_;
    QProcess standIn_;
};
