/*
 * Keeps the dial-up state behind the window: DialUpChoice reads and writes the "RAS" settings, and
 * DialUpSession lists the service's entries, loads and saves their user names and passwords,
 * dials, and hangs up. A dial in mode 0 waits on the service's progress callback and the limit_
 * timer, and EndDial reports its result to the stored done. Any other mode answers at once and
 * only shows the states that follow. A hang-up of the program's own connection sets settling_ for
 * HangUpSettleMs; hang-ups and dials asked for meanwhile queue and run from EndSettle.
 */
#include "client/core/DialUpSession.h"

#include "store/TWinRegistry.h"

#include <algorithm>

DialUpChoice DialUpChoice::Read(const std::string& settingsKey)
{
    TWinRegistry reg(settingsKey);
    DialUpChoice c;
    c.DialMode = reg.ReadInteger("RAS", "DialMode", 0);
    c.EntryIndex = reg.ReadInteger("RAS", "PhoneBookEntry", 0);
    // Beside the index: a profile added or removed moves the index to another one.
    c.EntryName = reg.ReadString("RAS", "PhoneBookEntryName", "");
    c.UseRAS = reg.ReadBool("RAS", "UseRAS", false);
    return c;
}

// The counterpart of Read, under the same section and names; ChoiceToStore gives the values with
// the current selection.
void DialUpChoice::Write(const std::string& settingsKey) const
{
    TWinRegistry reg(settingsKey);
    reg.WriteInteger("RAS", "DialMode", DialMode);
    reg.WriteInteger("RAS", "PhoneBookEntry", EntryIndex);
    reg.WriteString("RAS", "PhoneBookEntryName", EntryName);
    reg.WriteBool("RAS", "UseRAS", UseRAS);
}

int DialUpSession::DialWaitLimitMs = 90000;
int DialUpSession::HangUpSettleMs = 1000;

DialUpSession::DialUpSession(DialUpService& service) : service_(service)
{
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, [this] { StopDial(); });
    settle_.setSingleShot(true);
    QObject::connect(&settle_, &QTimer::timeout, [this] { EndSettle(); });
    // The session takes over the service's progress callback; the destructor clears it so the
    // service calls nothing on a destroyed session.
    service_.OnProgress = [this](const std::string& handle, const DialUpProgress& p) { Progress(handle, p); };
}

DialUpSession::~DialUpSession() { service_.OnProgress = nullptr; }

std::string DialUpSession::SelectedEntry() const
{
    if (EntryIndex < 0 || EntryIndex >= int(Entries.size()))
        return {};
    return Entries[EntryIndex];
}

std::string DialUpSession::SelectedKey() const
{
    if (EntryIndex < 0 || EntryIndex >= int(Entries.size()))
        return {};
    // Falls back to the name when fewer keys were listed, e.g. three names and two keys with index
    // 2 give Entries[2].
    return EntryIndex < int(EntryKeys.size()) ? EntryKeys[EntryIndex] : Entries[EntryIndex];
}

// The name is stored beside the index so StoredEntryIndex can find the entry again; with no
// selection the index is -1 and the name empty.
DialUpChoice DialUpSession::ChoiceToStore() const
{
    DialUpChoice c = Choice;
    c.EntryIndex = EntryIndex;
    c.EntryName = SelectedEntry();
    return c;
}

void DialUpSession::ShowStatus(const std::string& text, bool error)
{
    if (DialStatus)
        DialStatus(text, error);
    if (StatusPanel)
        StatusPanel(text);
}

void DialUpSession::Say(const std::string& text)
{
    if (Message)
        Message(text);
}

int DialUpSession::FillPhoneBookEntries()
{
    // Cleared first, so a failed listing leaves no entries and index -1; 0 is returned even when
    // the list is empty.
    Entries.clear();
    EntryKeys.clear();
    EntryIndex = -1;
    std::vector<DialUpEntry> entries;
    std::string error;
    if (!service_.EnumEntries(entries, error))
        return -1;
    for (const auto& e : entries) {
        Entries.push_back(e.Name);
        EntryKeys.push_back(e.Key);
    }
    if (!Entries.empty())
        EntryIndex = 0;
    return 0;
}

int DialUpSession::ActiveConnections()
{
    std::vector<DialUpConnection> connections;
    std::string error;
    // A failed listing counts as no connection, so StartDial goes on to dial.
    if (!service_.EnumConnections(connections, error))
        return 0;
    return int(connections.size());
}

void DialUpSession::LoadDialParams()
{
    const std::string entry = SelectedKey();
    if (entry.empty())
        return;
    DialUpCredentials credentials;
    std::string error;
    if (!service_.GetEntryDialParams(entry, credentials, error)) {
        Say("Error: " + error);
        return;
    }
    UserName = credentials.UserName;
    // The old Password is kept when the service returned none.
    if (credentials.PasswordReturned)
        Password = credentials.Password;
}

void DialUpSession::SaveDialParams()
{
    const std::string entry = SelectedKey();
    if (entry.empty())
        return;
    std::string error;
    if (!service_.SetEntryDialParams(entry, UserName, Password, error))
        Say("Failed to save user and password for this entry.");
}

void DialUpSession::StartDial(std::function<void(int result)> done)
{
    if (settling_) {
        // The line is still going down after a hang-up: dial once it has.
        dialsAfterSettle_.push_back(std::move(done));
        return;
    }
    // Takes done by reference; only the paths that do not move done into dialDone_ call it.
    const auto answer = [&done](int result) {
        if (done)
            done(result);
    };
    // A second dial during a mode-0 wait fails at once and leaves the first one waiting.
    if (dialing_)
        return answer(-1); // a dial is waiting already
    // Counts as success without dialling; DialedByProgram is not set here.
    if (ActiveConnections() > 0) {
        ConnectionPreExisting = true;
        return answer(0);
    }
    const std::string entry = SelectedKey();
    if (entry.empty()) {
        // Nothing to dial: the status says so rather than a failed dial's "Error".
        const std::string none = "No dial-up connection is chosen.";
        ShowStatus(none, true);
        if (Choice.DialMode != 0)
            Say("Ras dial failed: " + none);
        return answer(Failed());
    }
    if (StatusPanel)
        StatusPanel("Dialing...");
    // Set before the dial; each failure path clears it again through Failed.
    DialedByProgram = true;
    RasConnection.clear();
    std::string error;
    if (Choice.DialMode != 0) {
        ShowStatus("Dialing...");
        if (service_.Dial(entry, RasConnection, error))
            return answer(0); // the states follow through Progress
        Say("Ras dial failed: " + error);
        return answer(Failed());
    }
    ShowStatus("Dialing...");
    // A mode-0 dial that cannot start still ends through EndDial, so it shows "Error" and reports
    // -1; dialing_ is false, so DialEnded is not raised.
    if (!service_.Dial(entry, RasConnection, error)) {
        dialDone_ = std::move(done);
        EndDial(false);
        return;
    }
    // Set before the wait, so Progress routes the end states to EndDial.
    dialing_ = true;
    dialDone_ = std::move(done);
    limit_.start(DialWaitLimitMs);
    if (DialWaitStarted)
        DialWaitStarted();
}

void DialUpSession::DialForTransfer(std::function<void()> then)
{
    if (!Choice.UseRAS) {
        if (then)
            then();
        return;
    }
    // Mode 0 makes the transfer run only after the connection is up or has failed.
    Choice.DialMode = 0;
    if (ChoiceChanged)
        ChoiceChanged();
    StartDial([then = std::move(then)](int) {
        // A failed dial says "Error"; the transfer reports its own network errors.
        if (then)
            then();
    });
}

int DialUpSession::Failed()
{
    // Returns -1 so callers can answer with it directly.
    DialedByProgram = false;
    ConnectionPreExisting = false;
    return -1;
}

void DialUpSession::EndDial(bool connected)
{
    // Read before clearing, so DialEnded follows only a real wait.
    const bool waited = dialing_;
    limit_.stop();
    dialing_ = false;
    if (waited && DialEnded)
        DialEnded();
    int result = 0;
    if (connected) {
        ShowStatus("Connected");
    } else {
        ShowStatus("Error");
        if (!RasConnection.empty()) {
            std::string ignored;
            // Hangs up a half-made connection; its error is ignored.
            service_.HangUp(RasConnection, ignored);
            RasConnection.clear();
        }
        result = Failed();
    }
    // Last: what follows the dial may end this session.
    if (auto done = std::move(dialDone_)) {
        // The moved-from std::function is left valid but unspecified; this makes it empty before
        // done may start another dial.
        dialDone_ = nullptr;
        done(result);
    }
}

void DialUpSession::StopDial()
{
    if (dialing_) {
        EndDial(false);
        return;
    }
    // Moved out first, so dials queued again from a done are not run by this loop; they fail with
    // -1 and no status text.
    auto notMade = std::move(dialsAfterSettle_);
    dialsAfterSettle_.clear();
    for (auto& done : notMade)
        if (done)
            done(-1);
}

void DialUpSession::Progress(const std::string& handle, const DialUpProgress& progress)
{
    if (handle.empty() || handle != RasConnection)
        return; // a dial given up already
    // In a mode-0 wait only Connected, an error or Disconnected ends the dial; other states are
    // ignored.
    if (dialing_) {
        // Mode 0: only the end counts; the window says "Dialing..." until then.
        const bool failed = !progress.Error.empty() || progress.State == RasState::Disconnected;
        if (progress.State == RasState::Connected || failed)
            EndDial(!failed);
        return;
    }
    if (Choice.DialMode == 0)
        return;
    // Other modes show each state, red when the service gave an error.
    ShowStatus(RasStateText(progress.State, progress.Error), !progress.Error.empty());
}

void DialUpSession::HangUp(std::function<void()> done)
{
    if (settling_) {
        if (done)
            whenSettled_.push_back(std::move(done));
        return;
    }
    StopDial(); // a dial still waiting is given up first
    std::string error;
    if (!DialedByProgram) {
        if (done)
            done();
        return;
    }
    // On failure the connection and DialedByProgram are kept, and done runs at once.
    if (!service_.HangUp(RasConnection, error)) {
        Say("RasHangUp failed.");
        if (done)
            done();
        return;
    }
    RasConnection.clear();
    settling_ = true;
    if (done)
        whenSettled_.push_back(std::move(done));
    // With no settle time EndSettle runs now, so done runs before HangUp returns.
    if (HangUpSettleMs <= 0)
        EndSettle(); // no time to let it settle
    else
        settle_.start(HangUpSettleMs);
}

void DialUpSession::EndSettle()
{
    settling_ = false;
    DialedByProgram = false;
    ShowStatus("Disconnected");
    // Hang-ups' dones run before the queued dials; both lists are moved out, so a done that starts
    // another hang-up makes these dials queue again.
    auto waiting = std::move(whenSettled_);
    whenSettled_.clear();
    auto dials = std::move(dialsAfterSettle_);
    dialsAfterSettle_.clear();
    for (auto& f : waiting)
        f();
    for (auto& done : dials)
        StartDial(std::move(done));
}

void DialUpSession::HangUpAll()
{
    std::vector<DialUpConnection> connections;
    std::string error;
    // Errors are ignored, and RasConnection and DialedByProgram are left as they are;
    // "Disconnected" is shown even when the listing failed.
    if (service_.EnumConnections(connections, error))
        for (const auto& c : connections)
            service_.HangUp(c.Handle, error);
    ShowStatus("Disconnected");
}

// With entries {A, B, A}: name A and index 2 give 2; name A and index 1 give 0; name C gives -1;
// no name and index 5 give -1.
int StoredEntryIndex(const std::vector<std::string>& entries, int index, const std::string& name)
{
    if (!name.empty()) {
        const auto at = std::find(entries.begin(), entries.end(), name);
        if (at == entries.end())
            return -1;
        if (index >= 0 && index < int(entries.size()) && entries[index] == name)
            return index;
        return int(at - entries.begin());
    }
    return index >= 0 && index < int(entries.size()) ? index : -1;
}
