// The filter pass over "Messages Received": 10,000 messages against 50
// filter entries in 5 user mailboxes, beside reading the same messages once
// from the store, run alternately. Once with entries that match nothing
// (every message read and tested against all 50), once with the last entry
// matching some messages (those are moved, each move durable on disk).

#include "PairedRuns.h"
#include "SeedMailbox.h"
#include "client/core/MailboxFilters.h"
#include "store/TNMailBox.h"

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kUserStems[] = {"u1", "u2", "u3", "u4", "u5"};
constexpr int kEntriesPerMailbox = 10;

// Entries that occur in no seeded message; with lastMatches the last entry of
// the last mailbox is "message 7" (messages 7, 70-79, 700-799, 7000-7999:
// one in nine of 10,000).
void WriteFilters(const std::string& folder, bool lastMatches)
{
    for (const char* stem : kUserStems) {
        std::vector<std::string> entries;
        for (int k = 0; k < kEntriesPerMailbox; ++k)
            entries.push_back(std::string("no such text ") + stem + "-" + std::to_string(k));
        if (lastMatches && std::string(stem) == "u5")
            entries.back() = "message 7";
        SaveFilterFile(folder + stem + ".fil", entries);
    }
}

void Seed(TNMailBox& box, const std::string& folder, int count, int textSize)
{
    // Lines of ordinary text, so a search meets its first letter often.
    WriteSeedPair(folder, "m0", count, textSize, 0,
                  "Received: from mail.example.org by mx.example.net; "
                  "the quick brown fox jumps over the lazy dog");
    for (const char* stem : kUserStems)
        WriteSeedPair(folder, stem, 0, textSize);
    box.SetCurrentMailBoxNumber(2); // the pass selects mailbox 1 afresh
}

double ReadOnce(TNMailBox& box)
{
    const double start = NowSeconds();
    box.SetCurrentMailBoxNumber(1);
    std::size_t lines = 0;
    for (std::int32_t n = 1; n <= box.CurrentMailBoxMessages(); ++n) {
        box.SetMsg_Number(n);
        box.LoadMessageText();
        lines += box.Msg_Text.size();
    }
    const double seconds = NowSeconds() - start;
    box.SetCurrentMailBoxNumber(2);
    return lines ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string dir = MakeScratchInstallation();
    if (dir.empty())
        return 1;
    const std::string folder = dir + "mailbox/";
    std::filesystem::create_directories(folder);

    TNMailBox box;
    std::vector<std::string> list = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"};
    for (const char* stem : kUserStems)
        list.push_back(std::string(stem) + "=User " + stem);
    box.SetMailBoxes(list);
    box.SetMailBoxDirectory(folder);
    for (const char* stem : {"m1", "m2", "m3"})
        WriteSeedPair(folder, stem, 0, 64);

    const int count = BenchQuick() ? 2000 : 10000, textSize = 4096;
    for (const bool matches : {false, true}) {
        WriteFilters(folder, matches);
        Seed(box, folder, count, textSize);
        int moved = 0;
        const PairedFigures f = RunPairs(
            BenchPairs(),
            [&] {
                if (matches)
                    Seed(box, folder, count, textSize);
                const double start = NowSeconds();
                moved = MailboxFilterPass(box).Run();
                return NowSeconds() - start;
            },
            [&] {
                if (matches)
                    Seed(box, folder, count, textSize);
                return ReadOnce(box);
            });
        PrintPairs(std::to_string(count) + " messages of " + std::to_string(textSize) +
                       " bytes, 50 entries in 5 "
                       "mailboxes, " +
                       (matches ? "the last matching some" : "none matching"),
                   "filter pass", "reading each message once", f);
        std::printf("  moved %d\n", moved);
    }

    std::filesystem::remove_all(dir);
    return 0;
}
