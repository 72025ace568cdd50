// A child process works on mailboxes and is killed (SIGKILL) at random
// moments; after each kill the pair must satisfy every invariant of the
// format once the store has opened it again, and every message whose
// operation had returned must be where that operation put it.

#include "MailboxTestSupport.h"

#include "store/StoreLimits.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A scenario ends after 30 kills or 20 seconds, whichever comes first. The 400-operation cap keeps
// a child from running forever if the kill comes late.
constexpr int kKillsPerScenario = 30;
constexpr auto kTimePerScenario = std::chrono::seconds(20);
constexpr int kMaxChildOperations = 400;

class MailboxKillTest : public MailboxTest {
protected:
    // Runs work in a child, kills it after a random delay and returns the
    // lines it reported, one per finished operation.
    std::vector<std::string> RunAndKill(const std::function<void(TNMailBox&, int reportFd)>& work, int maxDelayUs)
    {
        // The child writes one line per finished operation down the pipe, and the parent reads
        // them only after the kill.
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            TNMailBox child;
            child.SetMailBoxes(box->MailBoxes());
            child.SetMailBoxDirectory(Folder());
            try {
                // An exception exits with code 2, which the parent counts as a failure. Death by
                // SIGKILL or a normal exit 0 are both accepted.
                work(child, fds[1]);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        // The delay is uniform from 0 to maxDelayUs microseconds and drawn from the fixture's
        // seeded generator, so a run's kill times repeat.
        std::uniform_int_distribution<int> delay(0, maxDelayUs);
        ::usleep(useconds_t(delay(rng_)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the child's work failed";
        std::string text;
        char buf[4096];
        // The read reaches end of file only because the parent closed its write end and the child
        // is dead. If the parent kept the write end open, the read would block.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, std::size_t(n));
        ::close(fds[0]);
        std::vector<std::string> lines;
        // Only lines ending in a newline are kept. A report cut off by the kill is dropped, and
        // its operation counts as in flight.
        for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }

    static void Report(int fd, const std::string& line)
    {
        // Write errors are ignored. The (void)! only silences the unused-result warning.
        const std::string l = line + "\n";
        (void)!::write(fd, l.data(), l.size());
    }

    // Opens the mailboxes the way the client does after a crash, then checks them.
    std::vector<std::string> ReopenAndCheck(std::int32_t n)
    {
        // A new store on the folder stands in for the client's restart. Every text is loaded and
        // must equal Body of its own subject, so a record pointing at another message's text
        // fails.
        TNMailBox fresh;
        fresh.SetMailBoxes(box->MailBoxes());
        fresh.SetMailBoxDirectory(Folder());
        fresh.SetCurrentMailBoxNumber(n);
        const std::string stem = fresh.CurrentMailBoxName();
        EXPECT_EQ(PairProblems(Folder(), stem), "") << stem;
        std::vector<std::string> subjects;
        for (int i = 1; i <= fresh.CurrentMailBoxMessages(); ++i) {
            fresh.SetMsg_Number(i);
            fresh.LoadMessageText();
            EXPECT_EQ(fresh.Msg_Text, Body(fresh.Msg_Subject)) << "text of " << fresh.Msg_Subject;
            subjects.push_back(fresh.Msg_Subject);
        }
        return subjects;
    }

    static std::vector<std::string> Body(const std::string& subject)
    {
        // The subject appears in the first and last lines, so a text cut short or shifted shows as
        // a mismatch.
        return {"Subject: " + subject, "", std::string(700, 'b'), "end of " + subject};
    }

    static void AppendTo(TNMailBox& b, std::int32_t n, const std::string& subject)
    {
        b.SetCurrentMailBoxNumber(n);
        b.Msg_Text = Body(subject);
        b.Msg_Subject = subject;
        b.Msg_Flag = 'U';
        b.AppendMessage();
    }

    template <class Body>
    void ForKills(Body body)
    {
        const auto end = std::chrono::steady_clock::now() + kTimePerScenario;
        // The loop stops at the first failure so that one broken state does not cascade through
        // the later kills.
        for (int k = 0; k < kKillsPerScenario && std::chrono::steady_clock::now() < end && !HasFailure(); ++k)
            body(k);
    }

    static std::string Dump(const std::vector<std::string>& done, const std::vector<std::string>& a,
                            const std::vector<std::string>& b)
    {
        std::string out = "\nreported:";
        for (const auto& s : done)
            out += " [" + s + "]";
        out += "\nmailbox 1:";
        for (const auto& s : a)
            out += " " + s;
        out += "\ntrash:";
        for (const auto& s : b)
            out += " " + s;
        return out;
    }

    // Runs work in a child and kills it once killNow holds (or the work ended).
    void RunAndKillWhen(const std::function<void(TNMailBox&)>& work, const std::function<bool()>& killNow)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            TNMailBox child;
            child.SetMailBoxes(box->MailBoxes());
            child.SetMailBoxDirectory(Folder());
            try {
                work(child);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int status = 0;
        // The loop polls every 50 microseconds. It stops when killNow holds, when a minute has
        // passed, or when waitpid with WNOHANG returns non-zero, for example because the child has
        // ended.
        while (!killNow() && std::chrono::steady_clock::now() < giveUp && ::waitpid(pid, &status, WNOHANG) == 0)
            ::usleep(50);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the child's work failed";
    }

    // Mailbox n holds exactly the messages "<prefix>1" to "<prefix>count".
    void Refill(std::int32_t n, const std::string& prefix, int count)
    {
        // The mailbox is emptied first. Each message goes through AppendMessageToGroup, and one
        // SyncMailBox call for the mailbox follows the loop.
        box->EmptyMailBox(n);
        box->SetCurrentMailBoxNumber(n);
        for (int i = 1; i <= count; ++i) {
            box->SetCurrentMailBoxNumber(n);
            box->Msg_Text = Body(prefix + std::to_string(i));
            box->Msg_Subject = prefix + std::to_string(i);
            box->Msg_Flag = 'U';
            box->AppendMessageToGroup();
        }
        box->SyncMailBox(n);
    }

    // Every message of the move is in exactly one of the two mailboxes.
    void ExpectEachMessageOnce(const std::string& prefix, int count, std::int32_t from, std::int32_t to)
    {
        // Both mailboxes are reopened and checked, and each subject is counted. Every message of
        // the move must appear at least once and none twice.
        std::map<std::string, int> copies;
        for (const auto& s : ReopenAndCheck(from))
            ++copies[s];
        for (const auto& s : ReopenAndCheck(to))
            ++copies[s];
        int twice = 0;
        for (int i = 1; i <= count; ++i) {
            const int c = copies[prefix + std::to_string(i)];
            EXPECT_GE(c, 1) << prefix << i << " was lost";
            twice += c > 1 ? 1 : 0;
        }
        EXPECT_EQ(twice, 0);
        // A leftover .mov file beside the source would mean the reopening did not finish the
        // recorded move.
        EXPECT_FALSE(Exists(Folder() + box->MailBoxFileName(from) + ".mov")) << "the move was not finished";
    }

    static std::vector<std::int32_t> AllOf(TNMailBox& b, std::int32_t n)
    {
        b.SetCurrentMailBoxNumber(n);
        std::vector<std::int32_t> numbers;
        for (std::int32_t i = 1; i <= b.CurrentMailBoxMessages(); ++i)
            numbers.push_back(i);
        return numbers;
    }

    // A fixed seed makes the kill delays the same from run to run.
    std::mt19937 rng_{12345};
};

constexpr int kSelection = 167;

TEST_F(MailboxKillTest, AppendKeepsEveryReturnedMessage)
{
    std::vector<std::string> known;
    int next = 0;
    ForKills([&](int) {
        // first is the lowest number this child will use. After the kill, next skips past the
        // message that was in flight, whether it landed or not, so no subject is reused. For
        // example, with first=10 and a10 to a12 reported, a13 may or may not be present, and next
        // becomes 14.
        const int first = next;
        const auto done = RunAndKill(
            [first](TNMailBox& b, int fd) {
                for (int i = first; i < first + kMaxChildOperations; ++i) {
                    AppendTo(b, 1, "a" + std::to_string(i));
                    Report(fd, "a" + std::to_string(i));
                }
            },
            40000);
        // Everything kept earlier and everything reported must be present, in order. At most one
        // extra message, the one in flight, is allowed at the end.
        const auto present = ReopenAndCheck(1);
        std::vector<std::string> expected = known;
        expected.insert(expected.end(), done.begin(), done.end());
        // The message in flight at the kill may or may not have landed.
        if (present.size() == expected.size() + 1)
            expected.push_back("a" + std::to_string(first + int(done.size())));
        EXPECT_EQ(present, expected);
        known = present;
        next = first + int(done.size()) + 1;
    });
}

TEST_F(MailboxKillTest, MoveAndDeleteLoseNothingThatWasKept)
{
    ForKills([&](int k) {
        box->SetCurrentMailBoxNumber(1);
        // Mailbox 1 is topped up to 60 messages, with subjects carrying the kill index so each
        // round's are new.
        for (int i = box->CurrentMailBoxMessages(); i < 60; ++i)
            AppendTo(*box, 1, "k" + std::to_string(k) + "-" + std::to_string(i));
        const auto before0 = ReopenAndCheck(1), before2 = ReopenAndCheck(3);
        const auto done = RunAndKill(
            [](TNMailBox& b, int fd) {
                for (int i = 0; i < kMaxChildOperations; ++i) {
                    // Every third operation deletes from mailbox 3. The others move a message out
                    // of mailbox 1 into "m2", which the later tests also treat as mailbox 3.
                    b.SetCurrentMailBoxNumber(i % 3 == 2 ? 3 : 1);
                    if (b.CurrentMailBoxMessages() == 0)
                        continue;
                    b.SetMsg_Number(1 + i % b.CurrentMailBoxMessages());
                    const std::string subject = b.Msg_Subject;
                    if (i % 3 == 2) {
                        b.DeleteMessage();
                        Report(fd, "D " + subject);
                    } else {
                        b.MoveMessage("m2");
                        Report(fd, "M " + subject);
                    }
                }
            },
            60000);
        const auto after0 = ReopenAndCheck(1), after2 = ReopenAndCheck(3);
        // A move killed between its two halves leaves a copy in both
        // mailboxes, so subjects are counted. Only the operation in flight
        // at the kill may differ from the reports, by one copy.
        std::map<std::string, int> count, moved;
        for (const auto& s : before0)
            ++count[s];
        for (const auto& s : before2)
            ++count[s];
        // count starts from all copies before the run. A reported deletion takes one away, and a
        // reported move keeps the total but is noted in moved.
        for (const auto& d : done) {
            if (d[0] == 'D')
                --count[d.substr(2)];
            else
                ++moved[d.substr(2)];
        }
        std::map<std::string, int> now, inTrash;
        for (const auto& s : after0)
            ++now[s];
        for (const auto& s : after2) {
            ++now[s];
            ++inTrash[s];
        }
        int off = 0;
        for (const auto& [s, c] : count) {
            const bool notWhereMoved = moved[s] > 0 && c > 0 && inTrash[s] == 0;
            // A subject adds its distance from the expected copy count. If it was reported moved
            // and should still exist, it also adds 1 when it is missing from the trash. For
            // example, a move cut after its copy shows now=2 against c=1, which gives 1, the only
            // slack allowed.
            off += std::max(std::abs(now[s] - c), notWhereMoved ? 1 : 0);
        }
        EXPECT_LE(off, 1) << Dump(done, after0, after2);
    });
}

TEST_F(MailboxKillTest, AMoveOfManyKilledOnceItsCopiesAreInLeavesEachMessageOnce)
{
    Refill(1, "s", kSelection);
    // The kill comes as soon as the copies are in the destination, before or
    // after they left the source; held settings stop the child at its count
    // of unread messages, which comes after both.
    const int lock = ::open((RegistryPath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // The header's bytes alone: opening the pair would roll back the child's append in flight.
    RunAndKillWhen([](TNMailBox& b) { b.MoveMessages(AllOf(b, 1), "work"); },
                   [&] {
                       // The condition reads the raw bytes of work.idx without opening it as a
                       // pair. It fires once the file is at least as long as the test requires and
                       // the 16-bit value it reads there is non-zero.
                       const std::string idx = Idx("work");
                       return idx.size() >= 267 && Le16(idx, 264) > 0;
                   });
    ::close(lock);
    ExpectEachMessageOnce("s", kSelection, 1, 5);
}

TEST_F(MailboxKillTest, MovesOfManyToTheTrashKilledAnywhereLeaveEachMessageOnce)
{
    ForKills([&](int k) {
        const std::string prefix = "t" + std::to_string(k) + "-";
        // The trash is emptied each round, and each round uses a prefix of its own. Copies left by
        // earlier kills therefore cannot be mistaken for this round's.
        box->EmptyMailBox(3);
        Refill(1, prefix, kSelection);
        RunAndKill([](TNMailBox& b, int) { b.MoveMessages(AllOf(b, 1), "m2"); }, 20000);
        ExpectEachMessageOnce(prefix, kSelection, 1, 3);
    });
}

TEST_F(MailboxKillTest, CompactionLosesNothing)
{
    ForKills([&](int k) {
        box->SetCurrentMailBoxNumber(1);
        for (int i = box->CurrentMailBoxMessages(); i < 80; ++i)
            AppendTo(*box, 1, "c" + std::to_string(k) + "-" + std::to_string(i));
        // Deleting every third message counting down from the end leaves dead text, so each
        // compaction has work to do.
        for (int n = box->CurrentMailBoxMessages(); n >= 1; n -= 3) {
            box->SetCurrentMailBoxNumber(1);
            box->SetMsg_Number(n);
            box->DeleteMessage();
        }
        const auto before = ReopenAndCheck(1);
        const auto done = RunAndKill(
            [](TNMailBox& b, int fd) {
                // The child alternates between a full compaction and deleting message 1, and
                // reports each of them once done.
                for (int i = 0; i < kMaxChildOperations; ++i) {
                    b.SetCurrentMailBoxNumber(1);
                    b.CompactMailBox();
                    Report(fd, "C");
                    b.SetCurrentMailBoxNumber(1);
                    b.SetMsg_Number(1);
                    const std::string subject = b.Msg_Subject;
                    b.DeleteMessage();
                    Report(fd, "D " + subject);
                }
            },
            30000);
        const auto after = ReopenAndCheck(1);
        std::set<std::string> deleted;
        for (const auto& d : done)
            if (d[0] == 'D')
                deleted.insert(d.substr(2));
        // The expected list is the earlier contents minus the reported deletions. Because
        // deletions always take message 1, a deletion in flight that landed removes the first
        // survivor.
        std::vector<std::string> expected;
        for (const auto& s : before)
            if (!deleted.count(s))
                expected.push_back(s);
        // The deletion in flight may have landed: then the first is gone too.
        if (after.size() + 1 == expected.size())
            expected.erase(expected.begin());
        EXPECT_EQ(after, expected);
        box->SetCurrentMailBoxNumber(1);
        // After the parent's own compaction, no files with the stem checked below may remain in
        // the folder.
        box->CompactMailBox();
        EXPECT_FALSE(Exists(Folder() + "sjgafhge.idx"));
        EXPECT_FALSE(Exists(Folder() + "sjgafhge.mbx"));
    });
}
} // namespace
