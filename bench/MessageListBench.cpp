// Message list figures: filling the list from a mailbox of 32,767 messages
// against the store's own read of the same index, alternately; sorting it by
// each column with either button; appends with the list open against
// appends without it; and deleting 1,000 selected rows of 30,000 with two
// lists of the mailbox open, against one copy of the index with an fsync and
// against the store's same move with no list.

#include "PairedRuns.h"
#include "SeedMailbox.h"
#include "store/views/NMailboxViewer.h"
#include "store/records/TMailboxIndexHeader.h"
#include "store/records/TMailboxIndexRecord.h"
#include "store/TNMailBox.h"

#include "store/views/TMBCustomListBox.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// count records over one shared text, with keys that repeat the way a real
// mailbox's do: a few hundred senders, threads of equal subjects, few flags.
void WriteMailbox(const std::string& folder, const std::string& stem, int count)
{
    // Every record points into the same text, long enough for the largest size.
    const std::string text = "Subject: x\r\n\r\n" + std::string(256 * 1024, 'b') + "\r\n";
    std::ofstream idx(folder + stem + ".idx", std::ios::binary | std::ios::trunc);
    std::ofstream mbx(folder + stem + ".mbx", std::ios::binary | std::ios::trunc);
    mbx << text << '\0';
    idx << std::string(TMailboxIndexRecord::kSize, '\0');
    const char flags[] = "UVVVRVQV";
    for (int i = 0; i < count; ++i) {
        TMailboxIndexRecord r;
        r.From = "Sender " + std::to_string((std::int64_t(i) * 7919) % 300) + " <s@example.org>";
        r.To = "me@example.org";
        r.Subject = (i % 3 ? "Re: thread " : "thread ") + std::to_string((std::int64_t(i) * 104729) % 5000);
        r.Date = "Tue, 15 Dec 2026 10:00:00 +0000";
        r.Size = std::int32_t(500 + (std::int64_t(i) * 31337) % 200000);
        r.Lines = 3;
        r.Offset = 0;
        r.Flag = flags[i % 8];
        const auto b = r.Encode();
        idx.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    const auto size = std::int32_t(text.size() + 1);
    TMailboxIndexRecord::Bytes header{};
    TMailboxIndexHeader{size, 0, size, std::int16_t(count)}.EncodeInto(header.data());
    idx.seekp(0);
    idx.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
}
} // namespace

int Run(QApplication& app, const std::string& dir, const std::string& only);

// With an argument (fill, sort, append, delete) only that part runs.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string dir = MakeScratchInstallation();
    if (dir.empty())
        return 1;
    int result = 1;
    try {
        result = Run(app, dir, argc > 1 ? argv[1] : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::filesystem::remove_all(dir);
    return result;
}

int Run(QApplication& app, const std::string& dir, const std::string& only)
{
    const auto part = [&](const char* name) { return only.empty() || only == name; };
    const std::string folder = dir + "mailbox/";
    const int count = 32767;
    PrintBenchStart("bench_message_list",
                    "the same mailbox files, written anew before each run; the index warm in the cache for both "
                    "sides");
    TNMailBox box;
    box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "big=Big"});
    box.SetMailBoxDirectory(folder);
    WriteMailbox(folder, "big", count);

    NMailboxViewer viewer;
    viewer.resize(600, 400);
    viewer.show();
    viewer.SetMailbox(&box);
    if (part("fill")) {
        const PairedFigures fill = RunPairs(
            BenchPairs(),
            [&] {
                box.SetCurrentMailBoxNumber(1); // so that the list's selection reads afresh
                const double start = NowSeconds();
                viewer.SetMailboxNumber(5);
                const double seconds = NowSeconds() - start;
                app.processEvents();
                return viewer.RowCount() == count ? seconds : -1;
            },
            [&] {
                box.SetCurrentMailBoxNumber(1);
                const double start = NowSeconds();
                box.SetCurrentMailBoxNumber(5);
                std::size_t seen = 0;
                for (int n = 1; n <= box.CurrentMailBoxMessages(); ++n) {
                    box.SetMsg_Number(n);
                    seen += box.Msg_From.size() + box.Msg_Subject.size() + box.Msg_Date.size();
                }
                return seen ? NowSeconds() - start : -1;
            });
        PrintPairs("fill the list with " + std::to_string(count) + " messages (target 2)", "list",
                   "the store's select + read of the index", fill);
    }

    if (part("sort")) {
        viewer.SetMailboxNumber(5);
        const char* names[] = {"", "Status", "From", "Date", "Size", "Subject"};
        for (int column = 1; column <= 5; ++column) {
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
                double best = 1e9;
                for (int round = 0; round < 3; ++round) {
                    viewer.SetNewMessageTop(true);
                    const auto start = Clock::now();
                    viewer.SortRows(column, button);
                    best = std::min(best, Ms(start));
                }
                std::printf("sort %d rows by %-7s %s from newest on top: %.1f ms\n", count, names[column],
                            button == Qt::LeftButton ? "ascending " : "descending", best);
            }
        }
        // Each column sorted ascending right after descending: every row moves.
        for (int column = 1; column <= 5; ++column) {
            viewer.SortRows(column, Qt::RightButton);
            const auto start = Clock::now();
            viewer.SortRows(column, Qt::LeftButton);
            std::printf("sort %d rows by %-7s ascending after descending: %.1f ms\n", count, names[column], Ms(start));
        }
    }

    if (part("append")) {
        // Appends into a mailbox of 30,000 with its list open, against the
        // same appends with no list: the list adds each row from the notice.
        const int appends = BenchQuick() ? 100 : 1000;
        const std::vector<std::string> lines(20, std::string(70, 'y'));
        const auto appendRun = [&](bool listed) {
            WriteMailbox(folder, "big", 30000);
            viewer.SetMailboxNumber(listed ? 5 : 1);
            const double seconds = TimeAppends(box, 5, appends, lines);
            return !listed || viewer.RowCount() == 30000 + appends ? seconds : -1;
        };
        const PairedFigures appended = RunPairs(
            BenchPairs(), [&] { return appendRun(true); }, [&] { return appendRun(false); });
        PrintPairs(std::to_string(appends) + " appends into 30000 messages", "with the list open", "without a list",
                   appended);
    }

    if (part("delete")) {
        // Deleting 1,000 selected rows of 30,000 (a move to the trash can)
        // with the list open, and a second list of the same mailbox, each
        // doing on a change what the mailbox window does (newest on top
        // again), until both are painted anew, against the one rewrite of
        // the index the store must make: copying it with an fsync. Both
        // sides read an index that is warm in the cache (just written).
        NMailboxViewer second;
        second.resize(600, 400);
        second.show();
        second.SetMailbox(&box);
        for (NMailboxViewer* v : {&viewer, &second})
            v->OnChange = [v](QObject*) { v->SetNewMessageTop(true); };
        const auto copyIndex = [&] {
            const double start = NowSeconds();
            const int in = ::open((folder + "big.idx").c_str(), O_RDONLY);
            const int out = ::open((folder + "copy.idx").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::string buf(1 << 20, '\0');
            bool ok = in >= 0 && out >= 0;
            for (ssize_t n; ok && (n = ::read(in, buf.data(), buf.size())) > 0;)
                ok = ::write(out, buf.data(), std::size_t(n)) == n;
            ok = ok && ::fsync(out) == 0;
            ::close(in);
            ::close(out);
            return ok ? NowSeconds() - start : -1;
        };
        const auto moveRun = [&](int first, int step, bool listed) {
            WriteSeedPair(folder, "big", 30000, 200); // a text of its own for each
            box.EmptyMailBox(3);
            viewer.SetMailboxNumber(5);
            second.SetMailboxNumber(listed ? 5 : 1);
            auto* selection = viewer.List()->selectionModel();
            selection->clearSelection();
            for (int r = first, k = 0; k < 1000; r += step, ++k)
                selection->select(viewer.List()->model()->index(r, 0), QItemSelectionModel::Select);
            viewer.SetItemIndex(first);
            std::vector<std::int32_t> numbers;
            for (const int r : viewer.List()->SelectedRows())
                numbers.push_back(viewer.MessageNumberAt(r));
            if (!listed)
                viewer.SetMailboxNumber(1);
            const double start = NowSeconds();
            if (listed) {
                viewer.MoveSelectedMessages(3);
            } else {
                box.SetCurrentMailBoxNumber(5);
                box.MoveMessages(numbers, "m2");
            }
            // What the user waits for ends with the lists painted anew.
            app.processEvents();
            if (listed)
                for (NMailboxViewer* v : {&viewer, &second})
                    v->List()->viewport()->repaint();
            const double seconds = NowSeconds() - start;
            if (!listed)
                return box.MailBoxMessageCount(5) == 29000 ? seconds : -1;
            return viewer.RowCount() == 29000 && second.RowCount() == 29000 ? seconds : -1;
        };
        for (const auto& [what, first, step] : {std::tuple{"every 30th", 0, 30}, std::tuple{"one block", 14000, 1}}) {
            const PairedFigures floor = RunPairs(
                BenchPairs(), [&] { return moveRun(first, step, true); }, copyIndex);
            PrintPairs(std::string("deleting 1000 selected rows of 30000, ") + what + ", repaint included (target 2)",
                       "two lists open", "one copy of the index with fsync (warm cache on both sides)", floor);
            // What the lists add to the store's own work.
            const PairedFigures lists = RunPairs(
                BenchPairs(), [&] { return moveRun(first, step, true); }, [&] { return moveRun(first, step, false); });
            PrintPairs(std::string("the same delete, ") + what, "two lists open", "the store's move with no list",
                       lists);
        }
    }
    PrintBenchEnd("bench_message_list");
    return 0;
}
