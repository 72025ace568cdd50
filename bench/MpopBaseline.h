#pragma once
// The same-run baseline of the POP3 benchmarks: the same 20 KiB messages in a
// local Dovecot, fetched by Debian's mpop into an mbox file.

#include "LocalPeers.h"

#include <string>

// Puts count messages of 20 KiB of random lines into the server's mailbox.
void AddBenchMessages(DovecotServer& dovecot, int count, const std::string& from);
// The same for one of its users.
void AddBenchMessages(DovecotServer& dovecot, const std::string& user, int count, const std::string& from);

struct MpopResult {
    bool Ran = false;
    double Seconds = 0;
    double CpuSeconds = 0;
    long PeakKiB = 0;
};

// mpop fetching every message of user (kept on the server) into folder's "mpop.mbox".
MpopResult RunMpop(std::uint16_t port, const std::string& user, const std::string& password, const std::string& folder);
