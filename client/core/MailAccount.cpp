/*
 * Builds the accounts of a mail check from the settings: the main POP3 account, then each
 * multi-POP slot marked for use, each with its own identifier list file name.
 */
#include "client/core/MailAccount.h"

#include "store/Settings.h"

std::uint16_t TMailAccount::SocketPort() const
{
    // A port of 0, a negative one or 70000 all give 0.
    return Port > 0 && Port <= 65535 ? static_cast<std::uint16_t>(Port) : 0;
}

TMailAccount TMailAccount::Main(const TSettingsVariables& settings)
{
    return {settings.POP3.Server,   "uidl.lst",       settings.Options.DeleteFromHost,
            settings.POP3.Password, settings.User.ID, settings.POP3.Port};
}

TMailAccount TMailAccount::MultiPOP(const TSettingsVariables& settings, int n)
{
    // n counts from 1 and the array from 0, so account 3 reads MultiPOP[2] and gets "uidl3.lst".
    const TMultiPOPAccount& a = settings.MultiPOP[n - 1];
    return {a.Server, "uidl" + std::to_string(n) + ".lst", a.DeleteFromHost, a.Password, a.UserID, a.Port};
}

std::vector<TMailAccount> TMailAccount::InUse(const TSettingsVariables& settings)
{
    std::vector<TMailAccount> accounts{Main(settings)};
    for (int n = 1; n <= 5; ++n)
        if (settings.MultiPOP[n - 1].Use)
            accounts.push_back(MultiPOP(settings, n));
    return accounts;
}
