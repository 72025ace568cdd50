#include "client/core/MailAccount.h"

#include "store/Settings.h"

std::uint16_t TMailAccount::SocketPort() const
{
    return Port > 0 && Port <= 65535 ? static_cast<std::uint16_t>(Port) : 0;
}

TMailAccount TMailAccount::Main()
{
    return {Settings.POP3.Server, "uidl.lst", Settings.Options.DeleteFromHost, Settings.POP3.Password,
            Settings.User.ID, Settings.POP3.Port};
}

TMailAccount TMailAccount::MultiPOP(int n)
{
    const TMultiPOPAccount& a = Settings.MultiPOP[n - 1];
    return {a.Server, "uidl" + std::to_string(n) + ".lst", a.DeleteFromHost, a.Password, a.UserID, a.Port};
}
