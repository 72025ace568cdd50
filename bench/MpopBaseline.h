#pragma once
// The same-run baseline of the POP3 benchmarks: the same 20 KiB messages in a
// local Dovecot, fetched by Debian's mpop into an mbox file.

#include "LocalPeers.h"

#include <string>

// Puts count messages of 20 KiB of random lines into the server's mailbox.
void AddBenchMessages(DovecotServer& dovecot, int count, const std::string& from);
// The same for one of its users, with bodies of bodyBytes.
void AddBenchMessages(DovecotServer& dovecot, const std::string& user, int count, const std::string& from,
                      std::size_t bodyBytes = 20 * 1024);

struct MpopResult {
    bool Ran = false;
    double Seconds = 0;
    double CpuSeconds = 0;
    long PeakKiB = 0;
};

// mpop fetching every message of user into folder's "mpop.mbox", keeping them on the server or deleting them.
MpopResult RunMpop(std::uint16_t port, const std::string& user, const std::string& password, const std::string& folder,
                   bool keep = true);
