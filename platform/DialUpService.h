#pragma once
// The dial-up service the client dials and hangs up through: its entries are
// the dial-up connection profiles, their user names and passwords stay in the
// service. Progress of a dial always reaches OnProgress on the thread that
// made the service, whichever thread the service learns it on.

#include <QObject>
#include <functional>
#include <string>
#include <vector>

// One active dial-up connection: its handle for HangUp and its entry's name.
struct DialUpConnection {
    std::string Handle;
    std::string Entry;
};

// One dial-up entry: the name shown, and the key that the other operations
// take, which tells it from another entry of the same name.
struct DialUpEntry {
    std::string Name;
    std::string Key;
};

// An entry's stored user name and password.
struct DialUpCredentials {
    std::string UserName;
    std::string Password;
    // The service returned a password (else the caller keeps what it has).
    bool PasswordReturned = false;
};

// One state change of a dial, as a connection state of the state-text table;
// Error is the service's reason when the dial failed, else empty.
struct DialUpProgress {
    int State = 0;
    std::string Error;
};

class DialUpService {
public:
    DialUpService();
    virtual ~DialUpService();
    DialUpService(const DialUpService&) = delete;
    DialUpService& operator=(const DialUpService&) = delete;

    // The service is there to be used.
    virtual bool Available() = 0;
    // The dial-up entries in the service's order; false, with the reason in
    // error, when they cannot be listed. An entry that cannot be read is left out.
    virtual bool EnumEntries(std::vector<DialUpEntry>& entries, std::string& error) = 0;
    // The active connections of the dial-up kinds, whoever made them. The
    // operations below name an entry by its key.
    virtual bool EnumConnections(std::vector<DialUpConnection>& connections, std::string& error) = 0;
    virtual bool GetEntryDialParams(const std::string& entry, DialUpCredentials& out, std::string& error) = 0;
    virtual bool SetEntryDialParams(const std::string& entry, const std::string& userName, const std::string& password,
                                    std::string& error) = 0;
    // Starts a dial of entry; handle names it in OnProgress and HangUp.
    virtual bool Dial(const std::string& entry, std::string& handle, std::string& error) = 0;
    // A connection that has already gone counts as hung up.
    virtual bool HangUp(const std::string& handle, std::string& error) = 0;
    // The service's own editor for a new entry or for entry.
    virtual bool CreateEntry(std::string& error) = 0;
    virtual bool EditEntry(const std::string& entry, std::string& error) = 0;

    std::function<void(const std::string& handle, const DialUpProgress& progress)> OnProgress;

protected:
    // Safe from any thread: OnProgress runs later on the service's own thread.
    void Report(const std::string& handle, const DialUpProgress& progress);

private:
    // Lives on the thread that made the service; queued reports die with it.
    QObject home_;
};

// The text of a connection state; with an error, the error's text instead.
std::string RasStateText(int state, const std::string& error);

// Connection states of the state-text table that callers look for.
namespace RasState {
constexpr int ConnectingDevice = 2;
constexpr int Authenticated = 14;
constexpr int Connected = 0x2000;
constexpr int Disconnected = 0x2001;
} // namespace RasState
