/*
 * Supplies the settings key, building it when none has been set, and a single process-wide busy
 * flag that filter runs set.
 */
#include "client/ClientContext.h"

#include "store/Settings.h"

std::string ClientContext::SettingsKey() { return ::SettingsKey.empty() ? BuildSettingsKey() : ::SettingsKey; }

namespace {
bool programBusy = false;
} // namespace

bool ClientContext::Busy() { return programBusy; }

void ClientContext::SetBusy(bool busy) { programBusy = busy; }
