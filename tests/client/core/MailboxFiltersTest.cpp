// The filter pass over "Messages Received" without a window.
#include "client/core/MailboxFilters.h"
#include "store/EMailboxDamaged.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "ScratchMailboxes.h"
#include "support/ScratchEnvironment.h"

#include <algorithm>
#include <filesystem>

namespace {

using Strings = std::vector<std::string>;

// Fixture with seven mailboxes, numbered by their place in the list: "m0" is mailbox 1, "work" is
// 5, "home" is 6 and "club" is 7. Filter files and unread counts are keyed by the stem before the
// "=".
class MailboxFiltersTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        // The list is in "stem=Title" form, and its order fixes the mailbox numbers that every
        // test below uses.
        OpenScratchMailboxes(box, Folder(),
                             {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages",
                              "work=Work", "home=Home", "club=Club"});
    }
    std::string Folder() const { return ProgramDir() + "mailbox/"; }
    // Appends one message to mailbox 1 and sets both its text and its index values. To is set only
    // in the index and the text has no To line, which the index-match test relies on. Flag 'U'
    // counts as unread and 'R' does not.
    void Receive(const std::string& subject, const std::string& body = "text", char flag = 'U')
    {
        box.SetCurrentMailBoxNumber(1);
        box.Msg_Text = {"From: a@b.c", "Subject: " + subject, "", body};
        box.Msg_From = "a@b.c";
        box.Msg_To = "me@x.org";
        box.Msg_Subject = subject;
        box.Msg_Flag = flag;
        box.AppendMessage();
    }
    // Selects mailbox n and reads subjects in store order, 1 to the count. Mailbox n is still
    // selected when it returns.
    Strings Subjects(int n)
    {
        Strings s;
        box.SetCurrentMailBoxNumber(n);
        for (int i = 1; i <= box.CurrentMailBoxMessages(); ++i) {
            box.SetMsg_Number(i);
            s.push_back(box.Msg_Subject);
        }
        return s;
    }
    // Reads the count from the settings' "UnreadMessages" section under the mailbox stem. -1 means
    // there is no key at all, not a count of zero.
    int Unread(const std::string& stem) const
    {
        return TWinRegistry(box.IniFile()).ReadInteger("UnreadMessages", stem, -1);
    }
    // Rewrites the whole filter file, so the text given is the mailbox's complete list. Entries
    // are separated by CR LF.
    void Filters(const std::string& stem, const std::string& text) { WriteFile(Folder() + stem + ".fil", text); }

    TNMailBox box;
};

} // namespace

TEST_F(MailboxFiltersTest, MatchingLooksAtTheIndexTextAndSingleLinesWithAsciiCaseOnly)
{
    // The index text is "alice@x.org bob@y.org \xC3\xA9t\xC3\xA9" (From, To, Subject).
    struct Row {
        const char* name;
        const char* entry;
        bool matches;
    };
    // A row matches when its entry is found, ignoring ASCII case, in the index text or inside one
    // text line. An entry spanning "report" and "second" sits on two lines and fails. An empty
    // entry never matches. "É" against "é" fails because only ASCII letters fold.
    const Row rows[] = {
        {"index-in-other-case", "ALICE", true},
        {"across-the-blank-between-from-and-to", "org bob", true},
        {"across-the-blank-before-the-subject", "org \xC3\xA9t", true},
        {"one-body-line", "Quarterly report", true},
        {"one-header-line", "x-note: KEEP", true},
        {"across-two-lines", "report second", false},
        {"empty", "", false},
        {"accented-capital-against-small", "\xC3\x89T\xC3\x89", false},
    };
    for (const auto& r : rows) {
        box.SetCurrentMailBoxNumber(1);
        box.Msg_Text = {"X-Note: keep", "", "the quarterly REPORT", "second line"};
        box.Msg_From = "alice@x.org";
        box.Msg_To = "bob@y.org";
        box.Msg_Subject = "\xC3\xA9t\xC3\xA9";
        box.Msg_Flag = 'U';
        box.AppendMessage();
        // The filter file is rewritten for each row, so only that row's entry is in force.
        Filters("work", r.entry + std::string("\r\n"));
        // Run returns how many messages it moved.
        EXPECT_EQ(MailboxFilterPass(box).Run(), r.matches ? 1 : 0) << r.name;
        EXPECT_EQ(Subjects(5).size(), r.matches ? 1u : 0u) << r.name;
        // Both mailboxes are emptied so that the next row starts from a single message and an
        // empty "work".
        box.EmptyMailBox(1);
        box.EmptyMailBox(5);
    }
}

TEST_F(MailboxFiltersTest, MessagesGoToTheFirstMatchingMailboxInOrderWithTheirFlags)
{
    // The empty second line must not act as an entry that matches everything, since "hello" has to
    // stay.
    Filters("work", "invoice\r\n\r\n");
    // "Invoice" messages match both lists, but "work" comes first in the mailbox list and takes
    // them. Only "news", through its body line "the FAMILY picnic", reaches "home".
    Filters("home", "family\r\nINVOICE\r\n");
    Receive("Invoice 1");
    Receive("Invoice 2", "text", 'R');
    Receive("hello");
    Receive("news", "the FAMILY picnic");
    Receive("invoice 3");
    // Three invoices plus "news" gives 4 moved; "hello" matches nothing.
    EXPECT_EQ(MailboxFilterPass(box).Run(), 4);
    EXPECT_EQ(Subjects(1), Strings{"hello"});
    EXPECT_EQ(Subjects(5), (Strings{"Invoice 1", "Invoice 2", "invoice 3"}));
    EXPECT_EQ(Subjects(6), Strings{"news"});
    // "Invoice 2" arrives with flag 'R', so only "Invoice 1" and "invoice 3" add to work's unread
    // count of 2.
    EXPECT_EQ(Unread("work"), 2);
    EXPECT_EQ(Unread("home"), 1);
}

TEST_F(MailboxFiltersTest, AnIndexMatchWinsOverALineMatchOfALaterMailbox)
{
    // The index's To names the second mailbox, a body line the third; the
    // text has no To line, so only the index holds that entry.
    Filters("work", "nothing of it\r\n");
    Filters("home", "me@x.org\r\n");
    Filters("club", "club news\r\n");
    Receive("hello", "club news");
    EXPECT_EQ(MailboxFilterPass(box).Run(), 1);
    EXPECT_EQ(Subjects(6), Strings{"hello"});
    EXPECT_TRUE(Subjects(7).empty());
}

TEST_F(MailboxFiltersTest, FilterFilesOfTheStandardMailboxesAreNeverUsed)
{
    // One into mailbox 1 would loop; one into "Pending Messages" would send received mail.
    Filters("m0", "hello\r\n");
    Filters("m1", "hello\r\n");
    Filters("m3", "hello\r\n");
    // Replaces the list so that mailbox 5 is "M3", whose stem differs from "m3" only in letter
    // case. Its filter file is skipped as well, so nothing moves.
    box.SetMailBoxes(
        {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "M3=Looks pending"});
    Filters("M3", "hello\r\n");
    Receive("hello");
    EXPECT_EQ(MailboxFilterPass(box).Run(), 0);
    EXPECT_EQ(Subjects(1), Strings{"hello"});
    // Mailbox 4 ("Pending Messages") stays empty even though m3.fil names the message.
    EXPECT_EQ(Subjects(4), Strings{});
}

TEST_F(MailboxFiltersTest, ThePassSelectsMailboxOneAgainAfterOtherWorkSelectedAnother)
{
    Filters("work", "move\r\n");
    Receive("move a");
    Receive("stay");
    Receive("move b");
    Receive("x", "text", 'R');
    box.SetCurrentMailBoxNumber(2);
    box.Msg_Text = {"Subject: move sent", "", "move"};
    box.Msg_Subject = "move sent";
    box.AppendMessage();
    // The callback runs between messages and selects mailbox 2 each time. The pass must still read
    // mailbox 1 next: both "move" messages leave it, while "move sent" in mailbox 2 is never
    // filtered.
    EXPECT_EQ(MailboxFilterPass(box).Run([&] { box.SetCurrentMailBoxNumber(2); }), 2);
    EXPECT_EQ(Subjects(1), (Strings{"stay", "x"}));
    EXPECT_EQ(Subjects(2), Strings{"move sent"});
    EXPECT_EQ(Subjects(5), (Strings{"move a", "move b"}));
}

TEST_F(MailboxFiltersTest, MessagesAreTakenInTheOrderOfTheRows)
{
    Filters("work", "move\r\n");
    for (const char* s : {"move 1", "keep 2", "move 3", "move 4"})
        Receive(s);
    // The usual list: newest message on top.
    const MessageRows newestFirst{[&] { return box.CurrentMailBoxMessages(); },
                                  [&](std::int32_t row) { return box.CurrentMailBoxMessages() - row; }};
    // With rows taken newest first, "work" receives the moved messages in that order: 4, then 3,
    // then 1.
    EXPECT_EQ(MailboxFilterPass(box).Run(newestFirst), 3);
    EXPECT_EQ(Subjects(5), (Strings{"move 4", "move 3", "move 1"}));
    EXPECT_EQ(Subjects(1), Strings{"keep 2"});
}

TEST_F(MailboxFiltersTest, MailboxOneChangingUnderThePassSkipsAndRepeatsNothing)
{
    // Same newest-first mapping as the test before: row 0 is the last message of the current
    // mailbox.
    const MessageRows newestFirst{[&] { return box.CurrentMailBoxMessages(); },
                                  [&](std::int32_t row) { return box.CurrentMailBoxMessages() - row; }};
    struct Row {
        const char* name;
        const MessageRows* rows; // none: the order of the store
        Strings moved;
    };
    // Oldest first, "move 7" is reached after "move 5". Newest first, it is appended below the
    // rows already passed and is still taken, after "move 3".
    const Row orders[] = {
        {"oldest-first", nullptr, {"move 3", "move 5", "move 7"}},
        {"newest-first", &newestFirst, {"move 5", "move 3", "move 7"}},
    };
    for (const auto& order : orders) {
        // Both mailboxes are cleared because the order rows share one fixture.
        box.EmptyMailBox(1);
        box.EmptyMailBox(5);
        Filters("work", "move\r\n");
        for (const char* s : {"keep 1", "keep 2", "move 3", "keep 4", "move 5", "keep 6"})
            Receive(s);
        // Between messages the user deletes the first kept message from a view window.
        MailboxFilterPass pass(box);
        bool deleted = false;
        // Fires once, right after "keep 2" was taken. It deletes message 1 ("keep 1") and appends
        // "move 7", so mailbox 1 is renumbered and grows mid-pass.
        const auto idle = [&] {
            // LastTaken gives the index values of the message the pass handled last, kept or
            // moved.
            if (!deleted && pass.LastTaken().Subject == "keep 2") {
                deleted = true;
                box.SetCurrentMailBoxNumber(1);
                box.SetMsg_Number(1);
                box.DeleteMessage();
                Receive("move 7");
            }
        };
        // Without rows, Run walks mailbox 1 in store order.
        if (order.rows)
            pass.Run(*order.rows, idle);
        else
            pass.Run(idle);
        EXPECT_TRUE(deleted) << order.name;
        EXPECT_EQ(Subjects(1), (Strings{"keep 2", "keep 4", "keep 6"})) << order.name;
        EXPECT_EQ(Subjects(5), order.moved) << order.name;
    }
}

TEST_F(MailboxFiltersTest, BatchedMovesToSeveralMailboxesKeepEveryMessageItsTextAndTheOrder)
{
    // Two steps, each with messages for "work" and "home" among kept ones,
    // so that the second finds mailbox 1 renumbered by the first.
    Filters("work", "alpha\r\n");
    Filters("home", "beta\r\nGAMMA\r\n");
    // Counts mailbox 1 by number, not the selected mailbox, so the mapping stays right whichever
    // mailbox the pass has selected.
    const MessageRows newestFirst{[&] { return box.MailBoxMessageCount(1); },
                                  [&](std::int32_t row) { return box.MailBoxMessageCount(1) - row; }};
    struct Row {
        const char* name;
        const MessageRows* rows; // none: the order of the store
    };
    for (const Row order : {Row{"oldest-first", nullptr}, Row{"newest-first", &newestFirst}}) {
        for (int n : {1, 5, 6})
            box.EmptyMailBox(n);
        Strings all, work, home, kept;
        for (int i = 0; i < 100; ++i) {
            // i%3 gives alpha (0), keep (1), or beta/gamma (2), and i%6 picks beta at 2 and gamma
            // at 5. For example, i=4 gives "keep 4" and i=5 gives "gamma 5".
            const char* kind = i % 3 == 0 ? "alpha" : i % 3 == 1 ? "keep" : i % 6 == 2 ? "beta" : "gamma";
            // Some name both: the first mailbox in the list takes them.
            const std::string subject = std::string(kind) + " " + std::to_string(i) + (i % 9 == 0 ? " beta" : "");
            Receive(subject, "the text of " + subject, i % 2 ? 'U' : 'R');
            all.push_back(subject);
        }
        for (const auto& s : all)
            (s.rfind("alpha", 0) == 0 ? work : s.rfind("keep", 0) == 0 ? kept : home).push_back(s);
        if (order.rows)
            for (Strings* list : {&work, &home})
                std::reverse(list->begin(), list->end());
        // Zeroes the counts left by the earlier order row, so the final check sees only this
        // pass's unread moves.
        TWinRegistry(box.IniFile()).WriteInteger("UnreadMessages", "work", 0);
        TWinRegistry(box.IniFile()).WriteInteger("UnreadMessages", "home", 0);

        MailboxFilterPass pass(box);
        std::int64_t movedText = 0;
        // Sums the sizes of all messages that will move. Half of that as the step's byte limit
        // makes the moves split into exactly two steps.
        for (std::int32_t k = 1; k <= box.MailBoxMessageCount(1); ++k) {
            const TMailboxIndexRecord v = box.MessageValuesOf(1, k);
            movedText += v.Subject.rfind("keep", 0) == 0 ? 0 : v.Size;
        }
        pass.SetStepMoveBytes(movedText / 2);
        int steps = 0;
        const auto step = [&] { ++steps; };
        // With the step time set to its maximum, only the byte limit can end a step.
        const auto unbounded = MailboxFilterPass::StepTime::max();
        const int moved = order.rows ? pass.Run(*order.rows, step, {}, unbounded) : pass.Run(step, {}, unbounded);
        EXPECT_EQ(moved, int(work.size() + home.size())) << order.name;
        EXPECT_EQ(steps, 2) << order.name << ": a step ends once its moves reach its bytes";
        EXPECT_EQ(Subjects(1), kept) << order.name;
        EXPECT_EQ(Subjects(5), work) << order.name;
        EXPECT_EQ(Subjects(6), home) << order.name;
        // Every message in all three mailboxes keeps its last text line, and its flag matches the
        // parity of its number.
        for (int n : {1, 5, 6}) {
            for (int k = 1; k <= box.MailBoxMessageCount(n); ++k) {
                const auto m = box.ReadMessageOf(n, k);
                EXPECT_EQ(m.Text.back(), "the text of " + m.Values.Subject) << order.name;
                const int i = std::stoi(m.Values.Subject.substr(m.Values.Subject.find(' ') + 1));
                EXPECT_EQ(m.Values.Flag, i % 2 ? 'U' : 'R') << order.name << ": " << m.Values.Subject;
            }
        }
        // Unread moves are the odd i. Alpha at odd multiples of 3 is 3, 9, …, 99, which gives 17.
        // Home at odd i with i%3==2 is 5, 11, …, 95, which gives 16.
        EXPECT_EQ(Unread("work"), 17) << order.name;
        EXPECT_EQ(Unread("home"), 16) << order.name;
    }
}

TEST_F(MailboxFiltersTest, EachStepHasMovedWhatItDecidedWhenItReturns)
{
    Filters("work", "move\r\n");
    Filters("home", "other\r\n");
    // Messages 9, 19, 29 and 39 are "other"; the other 36 are "move".
    for (int i = 0; i < 40; ++i)
        Receive((i % 10 == 9 ? "other " : "move ") + std::to_string(i));
    Receive("keep");
    MailboxFilterPass pass(box);
    // A step goes on until the texts it is to move reach its bytes, then moves
    // them to both mailboxes.
    std::int64_t bytes = 0;
    // The bytes of the first 35 messages, i = 0 to 34, end the step after exactly those 35. Three
    // of them (9, 19 and 29) go to "home" and 32 to "work".
    for (std::int32_t k = 1; k <= 35; ++k)
        bytes += box.MessageValuesOf(1, k).Size;
    pass.SetStepMoveBytes(bytes);
    // The mapping row+1 walks oldest first.
    ASSERT_TRUE(pass.Step({[&] { return box.MailBoxMessageCount(1); }, [](std::int32_t row) { return row + 1; }},
                          MailboxFilterPass::StepTime::max()));
    EXPECT_EQ(pass.Taken(), 35);
    EXPECT_EQ(pass.Moved(), 35);
    EXPECT_EQ(box.MailBoxMessageCount(5), 32);
    EXPECT_EQ(Subjects(6), (Strings{"other 9", "other 19", "other 29"}));
    // What the step did not reach, 35 to 39 and "keep", stays in mailbox 1 in order.
    EXPECT_EQ(Subjects(1), (Strings{"move 35", "move 36", "move 37", "move 38", "other 39", "keep"}));
}

TEST_F(MailboxFiltersTest, AStepEndingAtAMoveGoesOnRightAfterTheLastKeptMessage)
{
    // The message after the moved one has the index values of the kept one
    // before it (same size and lines too): only its body tells them apart.
    Filters("work", "move\r\n");
    Receive("same", "hold");
    Receive("move me");
    Receive("same", "move");
    MailboxFilterPass pass(box);
    // One byte ends a step at its first move. Here that is right after "move me", with the first
    // "same" kept before it.
    pass.SetStepMoveBytes(1);
    // The second step must resume at the second "same" and tell it from the kept one by its body,
    // giving 2 moved.
    EXPECT_EQ(pass.Run(), 2);
    EXPECT_EQ(Subjects(5), (Strings{"move me", "same"}));
    EXPECT_EQ(Subjects(1), Strings{"same"});
}

TEST_F(MailboxFiltersTest, AMessageThatCannotBeReadEndsThePassAfterWhatWasDecidedBeforeItIsMoved)
{
    Filters("work", "move\r\n");
    for (const char* s : {"move 1", "keep 2", "move 3", "broken 4", "move 5"})
        Receive(s);
    // Record 4 points past the end of the message file.
    std::string index = ReadFile(Folder() + "m0.idx");
    // The record of the fourth message, "broken 4", is located from the index record size and the
    // offset field's position within a record.
    const std::size_t at = 4 * TMailboxIndexRecord::kSize + TMailboxIndexRecord::kOffsetAt;
    index.replace(at, 4, std::string("\x00\x00\x00\x7f", 4));
    WriteFile(Folder() + "m0.idx", index);
    MailboxFilterPass pass(box);
    // Reading "broken 4" throws EMailboxDamaged. "move 1" and "move 3", decided before it, are
    // still moved. "move 5" after it is never taken.
    EXPECT_THROW(pass.Run({}, {}, MailboxFilterPass::StepTime::max()), EMailboxDamaged);
    EXPECT_EQ(pass.Moved(), 2);
    // Left behind are "keep 2", "broken 4" and "move 5", in that order.
    EXPECT_EQ(box.MailBoxMessageCount(1), 3);
    EXPECT_EQ(Subjects(5), (Strings{"move 1", "move 3"}));
    EXPECT_EQ(box.MessageValuesOf(1, 1).Subject, "keep 2");
    EXPECT_EQ(box.MessageValuesOf(1, 3).Subject, "move 5");
}

TEST_F(MailboxFiltersTest, FilterFilesKeepEntriesAsTypedWithCrLf)
{
    // Mailbox 5's filter path is the folder plus its stem "work" plus ".fil".
    const std::string path = FilterFilePath(box, 5);
    EXPECT_EQ(path, Folder() + "work.fil");
    // A filter file that does not exist loads as an empty list.
    EXPECT_EQ(LoadFilterFile(path), Strings{});
    // Entries are saved as given, with no case folding or removal of entries that differ only in
    // case, and each is followed by CR LF.
    SaveFilterFile(path, {"Bills", "bills"});
    EXPECT_EQ(ReadFile(path), "Bills\r\nbills\r\n");
    EXPECT_EQ(LoadFilterFile(path), (Strings{"Bills", "bills"}));
}
