#include "client/core/DialUpSession.h"

#include <QEventLoop>
#include <algorithm>

int DialUpSession::DialWaitLimitMs = 90000;
int DialUpSession::HangUpSettleMs = 1000;

DialUpSession::DialUpSession(DialUpService& service) : service_(service)
{
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, [this] { StopDial(); });
    service_.OnProgress = [this](const std::string& handle, const DialUpProgress& p) { Progress(handle, p); };
}

DialUpSession::~DialUpSession()
{
    service_.OnProgress = nullptr;
}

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
    return EntryIndex < int(EntryKeys.size()) ? EntryKeys[EntryIndex] : Entries[EntryIndex];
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

int DialUpSession::Dial()
{
    if (dialing_)
        return -1; // a blocking dial is waiting already
    if (ActiveConnections() > 0) {
        ConnectionPreExisting = true;
        return 0;
    }
    if (StatusPanel)
        StatusPanel("Dialing...");
    DialedByProgram = true;
    RasConnection.clear();
    const std::string entry = SelectedKey();
    std::string error = entry.empty() ? "No dial-up connection is chosen." : std::string();
    const auto failed = [this] {
        DialedByProgram = false;
        ConnectionPreExisting = false;
        return -1;
    };
    if (DialMode != 0) {
        ShowStatus("Dialing...");
        if (error.empty() && service_.Dial(entry, RasConnection, error))
            return 0; // the states follow through Progress
        Say("Ras dial failed: " + error);
        return failed();
    }
    ShowStatus("Dialing...");
    connected_ = false;
    if (error.empty() && service_.Dial(entry, RasConnection, error)) {
        dialing_ = true;
        limit_.start(DialWaitLimitMs);
        if (WaitForDial) {
            WaitForDial();
        } else {
            QEventLoop loop;
            loop_ = &loop;
            loop.exec();
            loop_ = nullptr;
        }
        limit_.stop();
        dialing_ = false; // a wait that returned early was stopped
    }
    if (connected_) {
        ShowStatus("Connected");
        return 0;
    }
    ShowStatus("Error");
    if (!RasConnection.empty()) {
        std::string ignored;
        service_.HangUp(RasConnection, ignored);
        RasConnection.clear();
    }
    return failed();
}

void DialUpSession::StopDial()
{
    if (!dialing_)
        return;
    dialing_ = false;
    EndWait();
}

void DialUpSession::EndWait()
{
    if (loop_)
        loop_->quit();
    if (DialEnded)
        DialEnded();
}

void DialUpSession::Progress(const std::string& handle, const DialUpProgress& progress)
{
    if (handle.empty() || handle != RasConnection)
        return; // a dial given up already
    if (dialing_) {
        // Blocking: only the end counts; the window says "Dialing..." until then.
        const bool failed = !progress.Error.empty() || progress.State == RasState::Disconnected;
        if (progress.State == RasState::Connected || failed) {
            connected_ = !failed;
            dialing_ = false;
            EndWait();
        }
        return;
    }
    if (DialMode == 0)
        return;
    ShowStatus(RasStateText(progress.State, progress.Error), !progress.Error.empty());
}

void DialUpSession::HangUp()
{
    if (!DialedByProgram)
        return;
    std::string error;
    if (!service_.HangUp(RasConnection, error)) {
        Say("RasHangUp failed.");
        return;
    }
    RasConnection.clear();
    {
        QEventLoop settle;
        QTimer::singleShot(HangUpSettleMs, &settle, &QEventLoop::quit);
        settle.exec();
    }
    DialedByProgram = false;
    ShowStatus("Disconnected");
}

void DialUpSession::HangUpAll()
{
    std::vector<DialUpConnection> connections;
    std::string error;
    if (service_.EnumConnections(connections, error))
        for (const auto& c : connections)
            service_.HangUp(c.Handle, error);
    ShowStatus("Disconnected");
}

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
