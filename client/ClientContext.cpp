#include "client/ClientContext.h"

#include "client/TMailMainForm.h"
#include "store/Settings.h"

std::string ClientContext::SettingsKey() { return ::SettingsKey.empty() ? BuildSettingsKey() : ::SettingsKey; }

bool ClientContext::Busy() { return ::ProgramBusy; }

void ClientContext::SetBusy(bool busy) { ::ProgramBusy = busy; }
