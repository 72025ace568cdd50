#pragma once
// What the dial-up window does without a widget: the chosen entry with its
// user name and password, the dial (blocking or asynchronous), the hang-up of
// the connection the program dialled, and the texts it shows meanwhile.

#include "platform/DialUpService.h"

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QEventLoop;

class DialUpSession {
public:
    explicit DialUpSession(DialUpService& service);
    ~DialUpSession();
    DialUpSession(const DialUpSession&) = delete;
    DialUpSession& operator=(const DialUpSession&) = delete;

    // How long a blocking dial waits for the connection before it gives up,
    // and how long a hang-up lets the line settle; tests shorten both.
    static int DialWaitLimitMs;
    static int HangUpSettleMs;

    // The window's choices: 0 dials and waits, any other mode returns at once.
    int DialMode = 0;
    bool UseRAS = false;
    // The entries' names, and beside them their keys, which the service takes.
    std::vector<std::string> Entries;
    std::vector<std::string> EntryKeys;
    int EntryIndex = -1;
    std::string UserName;
    std::string Password;
    // The selected entry's name; empty when none is selected.
    std::string SelectedEntry() const;
    // The selected entry's key; its name when no key was listed with it.
    std::string SelectedKey() const;

    // The dial-up window's status label (red for an error), the main
    // window's status panel, and a message box.
    std::function<void(const std::string& text, bool error)> DialStatus;
    std::function<void(const std::string& text)> StatusPanel;
    std::function<void(const std::string& text)> Message;
    // A blocking dial runs WaitForDial until the dial ends, when DialEnded is
    // called; WaitForDial returning before that stops the dial. Without it the
    // dial waits in an event loop of its own.
    std::function<void()> WaitForDial;
    std::function<void()> DialEnded;

    // The entries of the service, the first selected; -1 when they cannot be listed.
    int FillPhoneBookEntries();
    // The number of active dial-up connections; 0 when they cannot be listed.
    int ActiveConnections();
    // The selected entry's stored user name and password into the fields.
    void LoadDialParams();
    // Stores the fields' user name and password with the selected entry.
    void SaveDialParams();
    // -1 when the dial failed, 0 otherwise (also when a connection was already up).
    int Dial();
    // Hangs up the connection this program dialled, and nothing else.
    void HangUp();
    // Hangs up every active dial-up connection, whoever dialled it.
    void HangUpAll();
    // Ends a blocking dial that is waiting; it then fails.
    void StopDial();
    bool Dialing() const { return dialing_; }
    DialUpService& Service() { return service_; }

    // A connection that this program dialled is up.
    bool DialedByProgram = false;
    // The last dial found a connection up and dialled nothing.
    bool ConnectionPreExisting = false;
    // The handle of this program's own dial; empty when none.
    std::string RasConnection;

private:
    void Progress(const std::string& handle, const DialUpProgress& progress);
    void EndWait();
    void ShowStatus(const std::string& text, bool error = false);
    void Say(const std::string& text);

    DialUpService& service_;
    bool dialing_ = false;
    bool connected_ = false;
    QTimer limit_;
    QEventLoop* loop_ = nullptr;
};

// The entry a stored choice means: the stored name when there is one (-1 when
// that entry is gone, so no other entry is dialled instead), else the index.
// Among entries that share the stored name the index chooses, else the first.
int StoredEntryIndex(const std::vector<std::string>& entries, int index, const std::string& name);
