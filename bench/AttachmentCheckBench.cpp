// Whole mail checks of messages with attachments from a local Dovecot, every
// sync on: this client binary against another build of it named by
// $ZVK_BENCH_OTHER (say, one from before a change to how received parts are
// made durable), both as whole processes, alternately, a warm-up pair first.
// Cases: 300 messages of two base64 parts each, and one message of 10,000
// small parts ($ZVK_BENCH_QUICK: a tenth of each).
#include "ClientCheckRuns.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A message of parts base64 parts of partBytes each.
std::string WithParts(int n, int parts, std::size_t partBytes)
{
    std::string m = "From: A Sender <a@example.org>\r\nSubject: parts " + std::to_string(n) +
                    "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                    "Content-Type: text/plain\r\n\r\nThe files.\r\n";
    // "eHh4" is "xxx": 76 characters a line, as base64 writers wrap.
    std::string line;
    while (line.size() < 76)
        line += "eHh4";
    for (int p = 1; p <= parts; ++p) {
        m += "--b\r\nContent-Type: application/octet-stream; name=\"part" + std::to_string(p) +
             ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        for (std::size_t written = 0; written < partBytes; written += 57)
            m += line + "\r\n";
    }
    return m + "--b--\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* other = std::getenv("ZVK_BENCH_OTHER");
    if (!other || !*other) {
        std::printf("bench_attachment_check: skipped (set ZVK_BENCH_OTHER to the client binary to compare)\n");
        return 0;
    }
    CheckBench b;
    b.dir = (fs::temp_directory_path() / "zvkbench-parts-XXXXXX").string();
    if (!::mkdtemp(b.dir.data()))
        return 1;
    b.dir += "/";
    const std::string ours = ZVK_CLIENT_BINARY;
    PrepareClientRuns(b);
    const bool quick = BenchQuick();
    const int messages = quick ? 30 : 300, parts = quick ? 1000 : 10000;
    int rc = 0;
    {
        DovecotServer dovecot(b.dir + "dovecot/", {{"files", "secret"}, {"parts", "secret"}});
        if (!dovecot.Problem().empty()) {
            std::printf("bench_attachment_check: skipped (%s)\n", dovecot.Problem().c_str());
            fs::remove_all(b.dir);
            return 0;
        }
        b.dovecot = &dovecot;
        b.port = dovecot.Port();
        for (int n = 0; n < messages; ++n)
            dovecot.AddMessage("files", "m" + std::to_string(100000 + n), WithParts(n, 2, 8 * 1024));
        dovecot.AddMessage("parts", "m100000", WithParts(0, parts, 57));
        dovecot.KeepMessages("files", PristineDir(b, "files"));
        dovecot.KeepMessages("parts", PristineDir(b, "parts"));
        struct Case {
            std::string label, user;
            int count;
        };
        const std::vector<Case> cases = {
            {std::to_string(messages) + " messages of two 8 KiB parts", "files", messages},
            {"one message of " + std::to_string(parts) + " parts", "parts", 1},
        };
        for (const Case& c : cases) {
            const auto run = [&](const std::string& client, std::vector<RunFigures>& into) {
                b.client = client;
                into.push_back(RunClient(b, c.user, c.count, "", 0));
                return into.back().Check;
            };
            std::vector<RunFigures> warm, mine, theirs;
            run(ours, warm);
            run(other, warm);
            RunPairs(
                BenchPairs(), [&] { return run(ours, mine); }, [&] { return run(other, theirs); });
            const PairedFigures f = Figure(mine, theirs, &RunFigures::Check);
            PrintPairs("bench_attachment_check: " + c.label + ", the check alone", "this build", "the other", f);
            std::fflush(stdout);
            if (f.Ours.empty())
                rc = 1;
        }
    }
    fs::remove_all(b.dir);
    return rc;
}
