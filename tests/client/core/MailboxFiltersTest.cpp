// The filter pass over "Messages Received" without a window.
#include "client/core/MailboxFilters.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "ScratchMailboxes.h"
#include "support/ScratchEnvironment.h"

#include <filesystem>

namespace {

using Strings = std::vector<std::string>;

class MailboxFiltersTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        OpenScratchMailboxes(box, Folder(),
                             {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages",
                              "work=Work", "home=Home"});
    }
    std::string Folder() const { return ProgramDir() + "mailbox/"; }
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
    int Unread(const std::string& stem) const
    {
        return TWinRegistry(box.IniFile()).ReadInteger("UnreadMessages", stem, -1);
    }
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
        Filters("work", r.entry + std::string("\r\n"));
        EXPECT_EQ(MailboxFilterPass(box).Run(), r.matches ? 1 : 0) << r.name;
        EXPECT_EQ(Subjects(5).size(), r.matches ? 1u : 0u) << r.name;
        box.EmptyMailBox(1);
        box.EmptyMailBox(5);
    }
}

TEST_F(MailboxFiltersTest, MessagesGoToTheFirstMatchingMailboxInOrderWithTheirFlags)
{
    Filters("work", "invoice\r\n\r\n");
    Filters("home", "family\r\nINVOICE\r\n");
    Receive("Invoice 1");
    Receive("Invoice 2", "text", 'R');
    Receive("hello");
    Receive("news", "the FAMILY picnic");
    Receive("invoice 3");
    EXPECT_EQ(MailboxFilterPass(box).Run(), 4);
    EXPECT_EQ(Subjects(1), Strings{"hello"});
    EXPECT_EQ(Subjects(5), (Strings{"Invoice 1", "Invoice 2", "invoice 3"}));
    EXPECT_EQ(Subjects(6), Strings{"news"});
    EXPECT_EQ(Unread("work"), 2);
    EXPECT_EQ(Unread("home"), 1);
}

TEST_F(MailboxFiltersTest, FilterFilesOfTheStandardMailboxesAreNeverUsed)
{
    // One into mailbox 1 would loop; one into "Pending Messages" would send received mail.
    Filters("m0", "hello\r\n");
    Filters("m1", "hello\r\n");
    Filters("m3", "hello\r\n");
    box.SetMailBoxes(
        {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "M3=Looks pending"});
    Filters("M3", "hello\r\n");
    Receive("hello");
    EXPECT_EQ(MailboxFilterPass(box).Run(), 0);
    EXPECT_EQ(Subjects(1), Strings{"hello"});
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
    EXPECT_EQ(MailboxFilterPass(box).Run(newestFirst), 3);
    EXPECT_EQ(Subjects(5), (Strings{"move 4", "move 3", "move 1"}));
    EXPECT_EQ(Subjects(1), Strings{"keep 2"});
}

TEST_F(MailboxFiltersTest, MailboxOneChangingUnderThePassSkipsAndRepeatsNothing)
{
    const MessageRows newestFirst{[&] { return box.CurrentMailBoxMessages(); },
                                  [&](std::int32_t row) { return box.CurrentMailBoxMessages() - row; }};
    struct Row {
        const char* name;
        const MessageRows* rows; // none: the order of the store
        Strings moved;
    };
    const Row orders[] = {
        {"oldest-first", nullptr, {"move 3", "move 5", "move 7"}},
        {"newest-first", &newestFirst, {"move 5", "move 3", "move 7"}},
    };
    for (const auto& order : orders) {
        box.EmptyMailBox(1);
        box.EmptyMailBox(5);
        Filters("work", "move\r\n");
        for (const char* s : {"keep 1", "keep 2", "move 3", "keep 4", "move 5", "keep 6"})
            Receive(s);
        // Between messages the user deletes the first kept message from a view window.
        MailboxFilterPass pass(box);
        bool deleted = false;
        const auto idle = [&] {
            if (!deleted && pass.LastTaken().Subject == "keep 2") {
                deleted = true;
                box.SetCurrentMailBoxNumber(1);
                box.SetMsg_Number(1);
                box.DeleteMessage();
                Receive("move 7");
            }
        };
        if (order.rows)
            pass.Run(*order.rows, idle);
        else
            pass.Run(idle);
        EXPECT_TRUE(deleted) << order.name;
        EXPECT_EQ(Subjects(1), (Strings{"keep 2", "keep 4", "keep 6"})) << order.name;
        EXPECT_EQ(Subjects(5), order.moved) << order.name;
    }
}

TEST_F(MailboxFiltersTest, FilterFilesKeepEntriesAsTypedWithCrLf)
{
    const std::string path = FilterFilePath(box, 5);
    EXPECT_EQ(path, Folder() + "work.fil");
    EXPECT_EQ(LoadFilterFile(path), Strings{});
    SaveFilterFile(path, {"Bills", "bills"});
    EXPECT_EQ(ReadFile(path), "Bills\r\nbills\r\n");
    EXPECT_EQ(LoadFilterFile(path), (Strings{"Bills", "bills"}));
}
