#pragma once
// One POP3 account as the mail check uses it: the main account of the
// settings or one of the five multi-POP accounts, each with its own list of
// fetched identifiers.

#include <cstdint>
#include <string>
#include <vector>

struct TSettingsVariables;

struct TMailAccount {
    std::string Server;
    // The account's identifier list, a file name in the mailbox folder.
    std::string UIDLFile;
    bool DeleteFromHost = false;
    std::string Password; // empty: asked for when the check starts
    std::string UserID;
    std::int32_t Port = 110;

    // The port a socket can use; 0 for a value out of range, which the
    // connection then refuses and says so.
    std::uint16_t SocketPort() const;

    // The settings' main account, with "uidl.lst".
    static TMailAccount Main(const TSettingsVariables& settings);
    // Multi-POP account n (1 to 5), with "uidl<n>.lst".
    static TMailAccount MultiPOP(const TSettingsVariables& settings, int n);
    // The accounts a check fetches, in its order: the main one, then the multi-POP ones in use.
    static std::vector<TMailAccount> InUse(const TSettingsVariables& settings);
};
