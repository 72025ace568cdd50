/*
 * Answers the dial-up interface from its public members, so a test sets the state beforehand and
 * reads Calls afterwards. Every method except EnumConnections appends its name, plus the entry or
 * handle, to Calls. The failure switches fill error and return false. Dial hands out handles
 * dial1, dial2 and so on, and adds an active connection only when the script ends in Connected. It
 * plays the whole script before returning, whether on the caller's thread or on a joined one.
 * CreateEntry and EditEntry always succeed.
 */
#include "support/FakeDialUpService.h"

#include <algorithm>
#include <thread>

bool FakeDialUpService::EnumEntries(std::vector<DialUpEntry>& entries, std::string& error)
{
    Calls.push_back("EnumEntries");
    if (EnumFails) {
        error = "listing refused";
        return false;
    }
    // The caller's vector is cleared only on success; a refused listing leaves it as it was.
    entries.clear();
    for (std::size_t i = 0; i < Names.size(); ++i)
        entries.push_back({Names[i], i < Keys.size() ? Keys[i] : Names[i]});
    return true;
}

bool FakeDialUpService::EnumConnections(std::vector<DialUpConnection>& connections, std::string& error)
{
    if (EnumFails) {
        error = "listing refused";
        return false;
    }
    connections = Active;
    return true;
}

bool FakeDialUpService::GetEntryDialParams(const std::string& entry, DialUpCredentials& out, std::string& error)
{
    Calls.push_back("GetEntryDialParams " + entry);
    const auto it = Stored.find(entry);
    if (it == Stored.end()) {
        error = "no such entry";
        return false;
    }
    out = it->second;
    return true;
}

bool FakeDialUpService::SetEntryDialParams(const std::string& entry, const std::string& userName,
                                           const std::string& password, std::string& error)
{
    Calls.push_back("SetEntryDialParams " + entry);
    if (std::find(Names.begin(), Names.end(), entry) == Names.end()) {
        error = "no such entry";
        return false;
    }
    // Credentials are stored only for a listed entry, with the third field set to true.
    Stored[entry] = {userName, password, true};
    return true;
}

bool FakeDialUpService::Dial(const std::string& entry, std::string& handle, std::string& error)
{
    Calls.push_back("Dial " + entry);
    if (!DialRefusal.empty()) {
        error = DialRefusal;
        return false;
    }
    // The counter is per fake, so the first dial of each test gets the handle dial1.
    handle = "dial" + std::to_string(++dials_);
    // An empty script, or one that stops short of Connected, leaves Active unchanged.
    const bool connects = !Script.empty() && Script.back().State == RasState::Connected;
    if (connects)
        Active.push_back({handle, entry});
    if (ReportFromThread) {
        // The thread takes a copy of the script and is joined at once. The reports therefore come
        // from another thread, yet all of them arrive before Dial returns.
        std::thread([this, handle, script = Script] {
            for (const auto& p : script)
                Report(handle, p);
        }).join();
    } else {
        for (const auto& p : Script)
            Report(handle, p);
    }
    return true;
}

bool FakeDialUpService::HangUp(const std::string& handle, std::string& error)
{
    Calls.push_back("HangUp " + handle);
    if (HangUpFails) {
        error = "line busy";
        return false;
    }
    // Every connection with this handle is removed; an unknown handle still succeeds.
    Active.erase(std::remove_if(Active.begin(), Active.end(), [&](const auto& c) { return c.Handle == handle; }),
                 Active.end());
    return true;
}

bool FakeDialUpService::CreateEntry(std::string& error)
{
    Calls.push_back("CreateEntry");
    return true;
}

bool FakeDialUpService::EditEntry(const std::string& entry, std::string& error)
{
    Calls.push_back("EditEntry " + entry);
    return true;
}
