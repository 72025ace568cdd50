/*
 * Fills a test mail server with generated messages and runs the mpop client against it as one
 * timed process. AddBenchMessages builds each body from 72-letter random lines until it reaches
 * bodyBytes, and RunMpop hands mpop the folder's UIDL and mbox paths through RunProcess.
 */
#include "MpopBaseline.h"

#include "PairedRuns.h"

#include <string>
#include <random>

void AddBenchMessages(DovecotServer& dovecot, int count, const std::string& from)
{
    // With no user, the other overload stores into the server's own mailbox, and bodyBytes takes
    // the header's 20 KiB default.
    AddBenchMessages(dovecot, std::string(), count, from);
}

void AddBenchMessages(DovecotServer& dovecot, const std::string& user, int count, const std::string& from,
                      std::size_t bodyBytes)
{
    // The seed is fixed, so every call produces identical bodies and both sides always fetch the
    // same bytes.
    std::mt19937 rng(1);
    for (int i = 0; i < count; ++i) {
        std::string body;
        // Whole 74-byte lines are added until the size is reached, so bodies overshoot: for 20480
        // bytes that is 277 lines, or 20498 bytes.
        while (body.size() < bodyBytes) {
            std::string line(72, ' ');
            for (char& c : line)
                c = static_cast<char>('a' + rng() % 26);
            body += line + "\r\n";
        }
        const std::string name = std::to_string(i) + ".m";
        const std::string text = "From: " + from + "\r\nSubject: m" + std::to_string(i) + "\r\n\r\n" + body;
        if (user.empty())
            dovecot.AddMessage(name, text);
        else
            dovecot.AddMessage(user, name, text);
    }
}

MpopResult RunMpop(std::uint16_t port, const std::string& user, const std::string& password, const std::string& folder,
                   bool keep)
{
    const ProcessRun run = RunProcess(
        {"/usr/bin/mpop", "--host=127.0.0.1", "--port=" + std::to_string(port), "--user=" + user,
         "--passwordeval=echo " + password, "--auth=user", "--tls=off", std::string("--keep=") + (keep ? "on" : "off"),
         "--only-new=off", "--uidls-file=" + folder + "uidls", "--delivery=mbox," + folder + "mpop.mbox", "--quiet"});
    // Ran copies Ok, which is true only when mpop was spawned and exited with 0.
    return {run.Ok, run.Seconds, run.CpuSeconds, run.PeakKiB};
}
