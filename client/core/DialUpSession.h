#pragma once
// What the dial-up window does without a widget: the dial-up choice of the
// settings, the chosen entry with its user name and password, the dial (its
// wait driven by the service's states and a timer), the hang-up of the
// connection the program dialled, and the texts it shows meanwhile.

#include "platform/DialUpService.h"

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

// The dial-up choice as the settings keep it (section "RAS"): whether the
// mail check and the sends dial first, the dial mode, and the entry.
struct DialUpChoice {
    bool UseRAS = false;
    // 0 "Sync": a dial ends when the connection is up or has failed;
    // 1 "Async": it ends once started, and its states follow.
    int DialMode = 0;
    // The entry as stored: its index, and its name (see StoredEntryIndex).
    int EntryIndex = 0;
    std::string EntryName;

    static DialUpChoice Read(const std::string& settingsKey);
    void Write(const std::string& settingsKey) const;
};

class DialUpSession {
public:
    explicit DialUpSession(DialUpService& service);
    ~DialUpSession();
    DialUpSession(const DialUpSession&) = delete;
    DialUpSession& operator=(const DialUpSession&) = delete;

    // How long a dial in mode 0 waits for the connection before it gives up,
    // and how long a hang-up lets the line settle; tests shorten both.
    static int DialWaitLimitMs;
    static int HangUpSettleMs;

    // Read from the settings when the window is made; its controls edit it.
    DialUpChoice Choice;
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
    // The choice to store: Choice with the selected entry.
    DialUpChoice ChoiceToStore() const;

    // The dial-up window's status label (red for an error), the main
    // window's status panel, and a message box.
    std::function<void(const std::string& text, bool error)> DialStatus;
    std::function<void(const std::string& text)> StatusPanel;
    std::function<void(const std::string& text)> Message;
    // A dial in mode 0 starts to wait for its end, and that wait has ended
    // (the dial-up window shows its wait window meanwhile).
    std::function<void()> DialWaitStarted;
    std::function<void()> DialEnded;
    // Choice was changed here (the transfer's dial sets mode 0).
    std::function<void()> ChoiceChanged;

    // The entries of the service, the first selected; -1 when they cannot be listed.
    int FillPhoneBookEntries();
    // The number of active dial-up connections; 0 when they cannot be listed.
    int ActiveConnections();
    // The selected entry's stored user name and password into the fields.
    void LoadDialParams();
    // Stores the fields' user name and password with the selected entry.
    void SaveDialParams();
    // Dials the selected entry in Choice.DialMode; done(result) once the dial
    // has ended: -1 when it failed, 0 otherwise (also when a connection was
    // already up). In mode 0 it waits while Dialing() for the connection,
    // its limit or StopDial; else, and when nothing is dialled, done runs
    // before StartDial returns. A dial asked for while the line settles
    // after a hang-up starts once it has settled.
    void StartDial(std::function<void(int result)> done);
    // The dial before a mail check or a send: none unless Choice.UseRAS,
    // else in mode 0; then runs once that has ended, whatever its result.
    void DialForTransfer(std::function<void()> then);
    // Hangs up the connection this program dialled, and nothing else; done
    // runs once the line has settled (at once when nothing was hung up).
    void HangUp(std::function<void()> done = {});
    // Hangs up every active dial-up connection, whoever dialled it.
    void HangUpAll();
    // Ends a dial that is waiting; it then fails. A dial still waiting for
    // the line to settle is not made; it fails without a text.
    void StopDial();
    bool Dialing() const { return dialing_; }
    bool Settling() const { return settling_; }
    DialUpService& Service() { return service_; }

    // A connection that this program dialled is up.
    bool DialedByProgram = false;
    // The last dial found a connection up and dialled nothing.
    bool ConnectionPreExisting = false;
    // The handle of this program's own dial; empty when none.
    std::string RasConnection;

private:
    void Progress(const std::string& handle, const DialUpProgress& progress);
    void EndDial(bool connected);
    int Failed();
    void EndSettle();
    void ShowStatus(const std::string& text, bool error = false);
    void Say(const std::string& text);

    DialUpService& service_;
    bool dialing_ = false;
    bool settling_ = false;
    QTimer limit_;
    QTimer settle_;
    std::function<void(int)> dialDone_;
    // What waits for the line to settle: hang-ups' dones, then the dials asked meanwhile.
    std::vector<std::function<void()>> whenSettled_;
    std::vector<std::function<void(int)>> dialsAfterSettle_;
};

// The entry a stored choice means: the stored name when there is one (-1 when
// that entry is gone, so no other entry is dialled instead), else the index.
// Among entries that share the stored name the index chooses, else the first.
int StoredEntryIndex(const std::vector<std::string>& entries, int index, const std::string& name);
