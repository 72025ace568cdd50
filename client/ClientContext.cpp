#include "client/ClientContext.h"

#include "store/Settings.h"

std::string ClientContext::SettingsKey()
{
    return ::SettingsKey.empty() ? BuildSettingsKey() : ::SettingsKey;
}
