// The store's copy of the selected index: kept in step with its own writes,
// read again when another process changed the files, and moves of many
// messages that rewrite the source index once.

#include "MailboxTestSupport.h"

#include "platform/AppError.h"
#include "store/StoreLimits.h"
#include "store/records/TMailboxIndexRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using Calls = std::vector<std::pair<int, std::int32_t>>;

class MailboxInStepTest : public MailboxTest {
protected:
    // Selecting mailbox n comes first, so each call is also a selection; the test below relies on
    // selection picking up files another process changed. It then walks numbers 1 to
    // CurrentMailBoxMessages(), and SetMsg_Number makes each one current before its Msg_Subject is
    // read.
    std::vector<std::string> Subjects(std::int32_t n)
    {
        box->SetCurrentMailBoxNumber(n);
        std::vector<std::string> s;
        for (int i = 1; i <= box->CurrentMailBoxMessages(); ++i) {
            box->SetMsg_Number(i);
            s.push_back(box->Msg_Subject);
        }
        return s;
    }
    // Runs change in a child process with a store of its own on the same folder.
    void InAnotherProcess(const std::function<void(TNMailBox&)>& change)
    {
        // Kernels without fine-grained file times stamp a change per clock tick.
        ::usleep(20000);
        // The child builds a separate TNMailBox on the same folder and mailbox list. Its writes
        // reach the parent only through the files, never through the parent's copy of the index.
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                TNMailBox other;
                other.SetMailBoxes(box->MailBoxes());
                other.SetMailBoxDirectory(Folder());
                change(other);
            } catch (...) {
                // Any exception in change becomes exit code 1. _exit skips atexit handlers and
                // static destructors, so the child never runs the test framework's own shutdown.
                code = 1;
            }
            ::_exit(code);
        }
        // The parent blocks until the child ends and accepts only a normal exit with code 0, so a
        // crashed or throwing change fails the test here.
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

TEST_F(MailboxInStepTest, AnotherProcessesChangesAreSeenAtTheNextSelection)
{
    // One case of an outside change. It lists the subjects mailbox 1 must show afterwards, and the
    // flag of message 1 once the mailbox is selected again.
    struct Row {
        const char* name;
        std::function<void(TNMailBox&)> change;
        std::vector<std::string> subjects;
        char firstFlag;
    };
    const std::vector<Row> rows = {
        {"append",
         [](TNMailBox& o) {
             o.SetCurrentMailBoxNumber(1);
             o.Msg_Text = {"c"};
             o.Msg_Subject = "three";
             o.AppendMessage();
         },
         {"one", "two", "three"},
         'U'},
        {"deletion", [](TNMailBox& o) { o.SetCurrentMailBoxNumber(1), o.DeleteMessage(); }, {"two"}, 'U'},
        // Same sizes, same inode: only the times tell.
        {"flag", [](TNMailBox& o) { o.SetCurrentMailBoxNumber(1), o.SetMessageFlag('R'); }, {"one", "two"}, 'R'},
        {"emptied", [](TNMailBox& o) { o.EmptyMailBox(1); }, {}, ' '},
    };
    // Each row starts from the same two messages, "one" and "two", so the rows are independent of
    // one another.
    for (const auto& row : rows) {
        box->EmptyMailBox(1);
        Append(1, {"a"}, "one");
        Append(1, {"b"}, "two");
        // Reading the subjects here loads the parent's copy of the index before the child writes.
        // Without this step the test could not show that a stale copy is read again.
        ASSERT_EQ(Subjects(1).size(), 2u) << row.name;
        InAnotherProcess(row.change);
        EXPECT_EQ(Subjects(1), row.subjects) << row.name;
        // Selecting again makes message 1 current. When the mailbox was emptied, the expected flag
        // is a blank because there is no message.
        box->SetCurrentMailBoxNumber(1);
        EXPECT_EQ(box->Msg_Flag, row.firstFlag) << row.name;
        // And our own next append lands after theirs.
        Append(1, {"z"}, "ours");
        // Our append must follow whatever the other process left. A stale end of file would
        // overwrite or misplace its records.
        auto expected = row.subjects;
        expected.push_back("ours");
        EXPECT_EQ(Subjects(1), expected) << row.name;
        // PairProblems returns an empty string when the index and message file of "m0" agree.
        EXPECT_EQ(PairProblems(Folder(), "m0"), "") << row.name;
    }
}

TEST_F(MailboxInStepTest, AppendsKeepTheSelectionAndTheImageInStep)
{
    // Odd i gets flag 'U' and even i gets 'V'. For example, message 50 is even, so its flag must
    // read back as 'V'.
    for (int i = 1; i <= 50; ++i)
        Append(1, {"line " + std::to_string(i)}, "s" + std::to_string(i), i % 2 ? 'U' : 'V');
    box->SetCurrentMailBoxNumber(1);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 50);
    EXPECT_EQ(box->Msg_Number(), 1);
    EXPECT_EQ(box->Msg_Subject, "s1");
    box->SetMsg_Number(50);
    EXPECT_EQ(box->Msg_Subject, "s50");
    EXPECT_EQ(box->Msg_Flag, 'V');
    // Msg_Text is checked only after LoadMessageText, which reads the current message's text.
    box->LoadMessageText();
    EXPECT_EQ(box->Msg_Text, (std::vector<std::string>{"line 50"}));
    // A fresh store reads the same.
    TNMailBox fresh;
    fresh.SetMailBoxes(box->MailBoxes());
    fresh.SetMailBoxDirectory(Folder());
    fresh.SetCurrentMailBoxNumber(1);
    EXPECT_EQ(fresh.CurrentMailBoxMessages(), 50);
    // A store that never saw the appends must report the same size, so the parent's in-memory
    // image matches the files.
    EXPECT_EQ(fresh.CurrentNMailBoxSize(), box->CurrentNMailBoxSize());
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
}

TEST_F(MailboxInStepTest, MovingManyMessagesRewritesTheSourceOnceAndTellsEachRow)
{
    for (int i = 1; i <= 5; ++i)
        Append(1, {"t" + std::to_string(i)}, "s" + std::to_string(i), i == 2 ? 'V' : 'U');
    // Four of the five messages carry 'U', so the unread count starts at 4. The move takes s4 and
    // s1, both 'U', and s2, which is 'V'. The count therefore falls to 2, and "work" gains 2.
    SetUnread("m0", 4);
    RecordingViewer source, dest;
    source.Watch(*box, "m0");
    dest.Watch(*box, "work");
    std::vector<std::string> order;
    source.onChange = [&] { order.push_back("source"); };
    dest.onChange = [&] { order.push_back("dest"); };
    struct stat before {};
    ASSERT_EQ(::stat((Folder() + "m0.idx").c_str(), &before), 0);

    box->SetCurrentMailBoxNumber(1);
    box->MoveMessages({4, 1, 2}, "work");

    EXPECT_EQ(Subjects(1), (std::vector<std::string>{"s3", "s5"}));
    EXPECT_EQ(Subjects(5), (std::vector<std::string>{"s4", "s1", "s2"}));
    // Deletion notices run from the highest number down (4, 2, 1), so each number still names its
    // row as it was before the move.
    EXPECT_EQ(source.calls, (Calls{{mcMessageDeleted, 4}, {mcMessageDeleted, 2}, {mcMessageDeleted, 1}}));
    // In one notice, numbered as before the move.
    EXPECT_EQ(source.removals, (std::vector<std::vector<std::int32_t>>{{1, 2, 4}}));
    EXPECT_EQ(dest.calls, (Calls{{mcMessageAdded, 1}, {mcMessageAdded, 2}, {mcMessageAdded, 3}}));
    // Every source notice comes before any destination notice.
    EXPECT_EQ(order, (std::vector<std::string>{"source", "source", "source", "dest", "dest", "dest"}));
    EXPECT_EQ(Unread("m0"), 2);
    EXPECT_EQ(Unread("work"), 2);
    box->SetCurrentMailBoxNumber(1);
    // The test expects 5 bytes of text for each of the three moved messages to stay counted as
    // trash in the source.
    EXPECT_EQ(box->CurrentNMailBoxTrash(), 3 * 5);
    EXPECT_EQ(box->MailBoxTrashSize(1), 3 * 5);
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
}

TEST_F(MailboxInStepTest, AMoveOfManyInMixedOrderKeepsItsOrderAndTellsEachRowOnce)
{
    const int total = 69;
    for (int i = 1; i <= total; ++i)
        Append(1, {"t" + std::to_string(i)}, "s" + std::to_string(i), i % 3 == 0 ? 'V' : 'U');
    Append(1, {"kept"}, "kept", 'V');
    // 1000 is an unread count large enough that the subtraction below shows up.
    SetUnread("m0", 1000);
    RecordingViewer source, dest;
    source.Watch(*box, "m0");
    dest.Watch(*box, "work");
    // Numbers that fall and then rise: each row is told once, numbered as before.
    std::vector<std::int32_t> numbers;
    // Odd numbers go from 69 down to 1, then even numbers from 2 up to 68. The destination must
    // keep exactly this order, while source notices still come from 69 down to 1.
    for (int i = total; i >= 1; i -= 2)
        numbers.push_back(i);
    for (int i = 2; i <= total; i += 2)
        numbers.push_back(i);

    box->SetCurrentMailBoxNumber(1);
    box->MoveMessages(numbers, "work");

    std::vector<std::string> moved;
    Calls added, deleted;
    int unread = 0;
    for (const std::int32_t n : numbers) {
        moved.push_back("s" + std::to_string(n));
        added.push_back({mcMessageAdded, std::int32_t(added.size()) + 1});
        // Only multiples of 3 were appended with 'V'. Of 1 to 69 that is 23 messages, so 46 are
        // unread, and "m0" must fall to 954.
        unread += n % 3 == 0 ? 0 : 1;
    }
    for (int n = total; n >= 1; --n)
        deleted.push_back({mcMessageDeleted, n});
    EXPECT_EQ(Subjects(1), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(Subjects(5), moved);
    EXPECT_EQ(source.calls, deleted);
    EXPECT_EQ(source.removals.size(), 1u);
    EXPECT_EQ(dest.calls, added);
    EXPECT_EQ(Unread("m0"), 1000 - unread);
    EXPECT_EQ(Unread("work"), unread);
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
}

TEST_F(MailboxInStepTest, AMessageNamedTwiceMovesOnce)
{
    Append(1, {"a"}, "s1");
    Append(1, {"b"}, "s2");
    box->SetCurrentMailBoxNumber(1);
    // The repeated 2 moves s2 once. A second copy in "work" or a second removal from the source
    // would fail the checks below.
    box->MoveMessages({2, 2}, "work");
    EXPECT_EQ(Subjects(1), (std::vector<std::string>{"s1"}));
    EXPECT_EQ(Subjects(5), (std::vector<std::string>{"s2"}));
}

TEST_F(MailboxInStepTest, AMoveThatFailsPartWayMovesWhatWasCopied)
{
    Append(1, {"a"}, "s1");
    Append(1, {"b"}, "s2");
    Append(1, {"c"}, "s3");
    // The destination's message file can take one more 4-byte text only.
    const std::int32_t size = std::int32_t(kMaxMailboxBytes - 6);
    // The message file is grown close to the size limit, and work.idx is replaced below with a
    // header-only index built by WithHeader from the same size. This keeps the pair consistent.
    ASSERT_EQ(::truncate((Folder() + "work.mbx").c_str(), size), 0);
    {
        const std::string idx = WithHeader(std::string(267, '\0'), size, size, size, 0);
        const int fd = ::open((Folder() + "work.idx").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_EQ(::write(fd, idx.data(), idx.size()), ssize_t(idx.size()));
        ::close(fd);
    }
    RecordingViewer source;
    source.Watch(*box, "m0");
    box->SetCurrentMailBoxNumber(1);
    // s1's text fits and s2's does not. The move throws, but s1, already copied, is removed from
    // the source and reported once.
    EXPECT_THROW(box->MoveMessages({1, 2, 3}, "work"), ERangeError);
    EXPECT_EQ(source.calls, (Calls{{mcMessageDeleted, 1}}));
    EXPECT_EQ(Subjects(1), (std::vector<std::string>{"s2", "s3"}));
    EXPECT_EQ(Subjects(5), (std::vector<std::string>{"s1"}));
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
}

TEST_F(MailboxInStepTest, AMoveOfAMessageChangedMeanwhileWritesNothing)
{
    Append(1, {"a"}, "s1");
    Append(1, {"b"}, "s2");
    box->SetCurrentMailBoxNumber(1);
    // The other process deletes message 1 after this store selected two messages. Number 2 no
    // longer exists in the files.
    InAnotherProcess([](TNMailBox& o) { o.SetCurrentMailBoxNumber(1), o.DeleteMessage(); });
    const std::string work = Idx("work");
    // The move throws before writing to "work": its index must be byte for byte the same as
    // before.
    EXPECT_THROW(box->MoveMessages({1, 2}, "work"), ERangeError);
    EXPECT_EQ(Idx("work"), work);
    EXPECT_EQ(Subjects(1), (std::vector<std::string>{"s2"}));
}

} // namespace
