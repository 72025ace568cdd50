#pragma once
// A dial-up service in memory for tests: its entries, active connections and
// stored user names and passwords are plain members, a dial plays a scripted
// list of states (from a thread of its own when asked), and every call is
// recorded by name.

#include "platform/DialUpService.h"

#include <map>
#include <string>
#include <vector>

class FakeDialUpService : public DialUpService {
public:
    bool IsAvailable = true;
    bool EnumFails = false;
    std::vector<std::string> Names;
    // The entries' keys, by position; an entry without one is keyed by its name.
    std::vector<std::string> Keys;
    std::vector<DialUpConnection> Active;
    std::map<std::string, DialUpCredentials> Stored;
    // What a dial reports, in order; empty: it never ends.
    std::vector<DialUpProgress> Script = {{RasState::ConnectingDevice, {}}, {RasState::Connected, {}}};
    // Dial itself refuses with this text when set.
    std::string DialRefusal;
    bool HangUpFails = false;
    // The states come from another thread, as a service's own may.
    bool ReportFromThread = false;
    std::vector<std::string> Calls;

    bool Available() override { return IsAvailable; }
    bool EnumEntries(std::vector<DialUpEntry>& entries, std::string& error) override;
    bool EnumConnections(std::vector<DialUpConnection>& connections, std::string& error) override;
    bool GetEntryDialParams(const std::string& entry, DialUpCredentials& out, std::string& error) override;
    bool SetEntryDialParams(const std::string& entry, const std::string& userName, const std::string& password,
                            std::string& error) override;
    bool Dial(const std::string& entry, std::string& handle, std::string& error) override;
    bool HangUp(const std::string& handle, std::string& error) override;
    bool CreateEntry(std::string& error) override;
    bool EditEntry(const std::string& entry, std::string& error) override;

private:
    int dials_ = 0;
};
