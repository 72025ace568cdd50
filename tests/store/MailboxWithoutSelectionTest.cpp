// The store's calls on numbered mailboxes: they read, append and move
// without the shared selection, keep it as it was and still tell the lists.

#include "MailboxTestSupport.h"

#include "platform/AppError.h"
#include "store/EMailboxDamaged.h"

namespace {
using Calls = std::vector<std::pair<int, std::int32_t>>;
using Strings = std::vector<std::string>;

class MailboxWithoutSelectionTest : public MailboxTest {
protected:
    // What the selection shows; the calls under test must leave all of it.
    struct Selection {
        std::int32_t mailbox, message, count;
        std::string subject, from;
        char flag;
        Strings text;
        bool operator==(const Selection&) const = default;
    };
    Selection Selected() const
    {
        return {box->CurrentMailBoxNumber(),
                box->Msg_Number(),
                box->CurrentMailBoxMessages(),
                box->Msg_Subject,
                box->Msg_From,
                box->Msg_Flag,
                box->Msg_Text};
    }
    // A fresh store (nothing selected) on the same files, then message of mailbox selected (0: none).
    void FreshStoreSelecting(std::int32_t mailbox, std::int32_t message)
    {
        box = std::make_unique<TNMailBox>();
        box->SetMailBoxes(
            {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "work=Work"});
        box->SetMailBoxDirectory(Folder());
        if (mailbox) {
            box->SetCurrentMailBoxNumber(mailbox);
            box->SetMsg_Number(message);
            box->LoadMessageText();
        }
    }
    Strings Subjects(std::int32_t n) const
    {
        Strings s;
        for (std::int32_t k = 1; k <= box->MailBoxMessageCount(n); ++k)
            s.push_back(box->MessageValuesOf(n, k).Subject);
        return s;
    }
    static TNMailBox::StoredMessage Message(const std::string& subject, const Strings& text, char flag = 'U')
    {
        TNMailBox::StoredMessage m;
        m.Values.From = "a@b";
        m.Values.To = "c@d";
        m.Values.Subject = subject;
        m.Values.Date = "d";
        m.Values.Flag = flag;
        m.Values.Part = 2;
        m.Values.AttachStart = 1;
        m.Values.AttachEnd = 3;
        m.Text = text;
        return m;
    }
};

TEST_F(MailboxWithoutSelectionTest, AnAppendedMessageReadsBackAsTheSelectionWouldWriteIt)
{
    // The same message appended through the selection and as a value.
    box->SetCurrentMailBoxNumber(5);
    box->Msg_Text = {"From: a@b", "", "body"};
    box->Msg_From = "a@b";
    box->Msg_To = "c@d";
    box->Msg_Subject = "same";
    box->Msg_Date = "d";
    box->Msg_Flag = 'U';
    box->Msg_Part = 2;
    box->Msg_AttachStart = 1;
    box->Msg_AttachEnd = 3;
    box->AppendMessage();
    box->SetCurrentMailBoxNumber(1);
    const Selection before = Selected();
    RecordingViewer work;
    work.Watch(*box, "work");
    auto value = Message("same", {"From: a@b", "", "body"});
    value.Values.Lines = 99; // computed by the append, as Size and Offset are
    value.Values.Size = 1;
    box->AppendMessageTo(5, value);
    box->AppendMessageTo(5, Message("empty", {})); // nothing to append

    EXPECT_EQ(Selected(), before);
    EXPECT_EQ(work.calls, (Calls{{mcMessageAdded, 2}}));
    ASSERT_EQ(box->MailBoxMessageCount(5), 2);
    const TNMailBox::StoredMessage first = box->ReadMessageOf(5, 1), second = box->ReadMessageOf(5, 2);
    EXPECT_EQ(second.Text, (Strings{"From: a@b", "", "body"}));
    EXPECT_EQ(second.Values.Lines, 3);
    EXPECT_EQ(second.Values.Offset, first.Values.Size);
    TMailboxIndexRecord moved = second.Values;
    moved.Offset = first.Values.Offset;
    EXPECT_EQ(moved, first.Values);
    EXPECT_EQ(first.Text, second.Text);
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
    EXPECT_THROW(box->ReadMessageOf(5, 3), ERangeError);
}

TEST_F(MailboxWithoutSelectionTest, AMoveLeavesTheSelectionWhereItWasWhereverItIs)
{
    struct Row {
        const char* name;
        std::int32_t mailbox, message; // selected before the move; 0: none
        // The selected mailbox's count once the move is done.
        std::int32_t countAfter;
    };
    const Row rows[] = {
        {"on-the-source", 1, 2, 2},
        {"on-the-destination", 5, 1, 3},
        {"elsewhere", 2, 1, 1},
        {"nothing-selected", 0, 0, 0},
    };
    for (const Row& row : rows) {
        for (std::int32_t n : {1, 2, 5})
            box->EmptyMailBox(n);
        SetUnread("m0", 3);
        SetUnread("work", 0);
        for (const char* s : {"one", "two", "three", "four"})
            Append(1, {s}, s);
        Append(2, {"sent"}, "sent");
        Append(5, {"w"}, "w");
        FreshStoreSelecting(row.mailbox, row.message);
        const Selection before = Selected();
        // Real lists select their own mailbox from inside a notice.
        RecordingViewer source, dest, other;
        source.Watch(*box, "m0");
        dest.Watch(*box, "work");
        other.Watch(*box, "m1");
        for (RecordingViewer* v : {&source, &dest})
            v->onChange = [&, v] { box->SetCurrentMailBoxNumber(v == &source ? 1 : 5); };

        box->MoveMessagesBetween(1, {3, 1, 3}, 5);

        Selection expected = before;
        expected.count = row.countAfter;
        EXPECT_EQ(Selected(), expected) << row.name;
        EXPECT_EQ(source.calls, (Calls{{mcMessageDeleted, 3}, {mcMessageDeleted, 1}})) << row.name;
        EXPECT_EQ(dest.calls, (Calls{{mcMessageAdded, 2}, {mcMessageAdded, 3}})) << row.name;
        EXPECT_TRUE(other.calls.empty()) << row.name;
        EXPECT_EQ(Subjects(1), (Strings{"two", "four"})) << row.name;
        EXPECT_EQ(Subjects(5), (Strings{"w", "three", "one"})) << row.name;
        EXPECT_EQ(Unread("m0"), 1) << row.name;
        EXPECT_EQ(Unread("work"), 2) << row.name;
        // The selection's index is in step with the files: its next message is the one there now.
        if (row.mailbox) {
            box->SetMsg_Number(row.countAfter);
            EXPECT_EQ(box->Msg_Subject, Subjects(row.mailbox).back()) << row.name;
        }
        EXPECT_EQ(PairProblems(Folder(), "m0"), "") << row.name;
        EXPECT_EQ(PairProblems(Folder(), "work"), "") << row.name;
    }
}

TEST_F(MailboxWithoutSelectionTest, MovesThatCannotBeDoneChangeNothing)
{
    Append(1, {"a"}, "a");
    box->SetCurrentMailBoxNumber(1);
    const Selection before = Selected();
    const std::string idx = Idx("m0");
    EXPECT_THROW(box->MoveMessagesBetween(1, {1}, 1), EAppError);
    EXPECT_THROW(box->MoveMessagesBetween(1, {2}, 5), ERangeError);
    EXPECT_THROW(box->MoveMessagesBetween(1, {1}, 6), ERangeError);
    box->MoveMessagesBetween(1, {}, 5);
    EXPECT_EQ(Idx("m0"), idx);
    EXPECT_EQ(box->MailBoxMessageCount(5), 0);
    EXPECT_EQ(Selected(), before);
}

TEST_F(MailboxWithoutSelectionTest, AGroupForANumberedMailboxIsHeldUntilItsSyncAndTheSelectionStays)
{
    Append(1, {"one"}, "one");
    Append(1, {"two"}, "two");
    box->SetCurrentMailBoxNumber(1);
    box->SetMsg_Number(2);
    box->LoadMessageText();
    const Selection before = Selected();
    const std::string idx = Idx("work"), mbx = Mbx("work");
    // Real lists select their own mailbox from inside a notice.
    RecordingViewer work, sent;
    work.Watch(*box, "work");
    sent.Watch(*box, "m1");
    work.onChange = [&] { box->SetCurrentMailBoxNumber(5); };
    sent.onChange = [&] { box->SetCurrentMailBoxNumber(2); };

    box->AppendMessageToGroupOf(5, Message("first", {"From: a@b", "", "1"}));
    box->AppendMessageToGroupOf(5, Message("second", {"From: a@b", "", "2", "2"}, ' '));
    box->AppendMessageToGroupOf(5, Message("empty", {})); // nothing to hold
    EXPECT_EQ(box->HeldMessages(), 2);
    EXPECT_EQ(Idx("work"), idx) << "a held message is in no file";
    EXPECT_EQ(Mbx("work"), mbx);
    EXPECT_TRUE(work.calls.empty());
    EXPECT_EQ(Selected(), before);

    // A group for another mailbox commits the one held first.
    box->AppendMessageToGroupOf(2, Message("sent", {"x"}));
    EXPECT_EQ(work.calls, (Calls{{mcMessageAdded, 1}, {mcMessageAdded, 2}}));
    EXPECT_EQ(Subjects(5), (Strings{"first", "second"}));
    EXPECT_EQ(box->HeldMessages(), 1);
    EXPECT_EQ(Selected(), before);

    box->SyncMailBox(2);
    EXPECT_EQ(sent.calls, (Calls{{mcMessageAdded, 1}}));
    EXPECT_EQ(box->HeldMessages(), 0);
    EXPECT_EQ(Selected(), before);
    // The selection's index is in step: its mailbox reads as the files say.
    box->SetMsg_Number(1);
    EXPECT_EQ(box->Msg_Subject, "one");

    const TNMailBox::StoredMessage second = box->ReadMessageOf(5, 2);
    EXPECT_EQ(second.Text, (Strings{"From: a@b", "", "2", "2"}));
    EXPECT_EQ(second.Values.Lines, 4);
    EXPECT_EQ(second.Values.Flag, ' ');
    EXPECT_EQ(second.Values.Part, 2);
    EXPECT_EQ(second.Values.AttachEnd, 3);
    EXPECT_EQ(second.Values.Offset, box->MessageValuesOf(5, 1).Size);
    EXPECT_EQ(Subjects(2), Strings{"sent"});
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
    EXPECT_EQ(PairProblems(Folder(), "m1"), "");
}

TEST_F(MailboxWithoutSelectionTest, AGroupPastTheByteLimitIsCommittedAtOnceAndTheSelectionStays)
{
    Append(1, {"one"}, "one");
    box->SetCurrentMailBoxNumber(1);
    box->LoadMessageText();
    const Selection before = Selected();
    RecordingViewer work;
    work.Watch(*box, "work");
    work.onChange = [&] { box->SetCurrentMailBoxNumber(5); };
    box->AppendMessageToGroupOf(5, Message("big", {std::string(std::size_t(kMaxHeldAppendBytes), 'x')}));
    EXPECT_EQ(box->HeldMessages(), 0);
    EXPECT_EQ(work.calls, (Calls{{mcMessageAdded, 1}}));
    EXPECT_EQ(Selected(), before);
    EXPECT_EQ(Subjects(5), Strings{"big"});
}

TEST_F(MailboxWithoutSelectionTest, ADeletionByNumberTellsTheListsAndKeepsTheSelection)
{
    struct Row {
        const char* name;
        std::int32_t mailbox, message; // selected before; 0: none
        std::int32_t countAfter;
    };
    const Row rows[] = {
        {"on-the-mailbox", 5, 3, 2},
        {"elsewhere", 1, 1, 1},
        {"nothing-selected", 0, 0, 0},
    };
    for (const Row& row : rows) {
        box->EmptyMailBox(5);
        box->EmptyMailBox(1);
        SetUnread("work", 2);
        Append(1, {"r"}, "r");
        Append(5, {"a"}, "a", 'U');
        Append(5, {"b"}, "b", 'U');
        Append(5, {"c"}, "c", 'R');
        FreshStoreSelecting(row.mailbox, row.message);
        const Selection before = Selected();
        RecordingViewer work;
        work.Watch(*box, "work");
        work.onChange = [&] { box->SetCurrentMailBoxNumber(5); };

        box->DeleteMessageOf(5, 2);
        box->DeleteMessageOf(5, 9); // no such message: nothing

        Selection expected = before;
        expected.count = row.countAfter;
        EXPECT_EQ(Selected(), expected) << row.name;
        EXPECT_EQ(work.calls, (Calls{{mcMessageDeleted, 2}})) << row.name;
        EXPECT_EQ(Subjects(5), (Strings{"a", "c"})) << row.name;
        EXPECT_EQ(Unread("work"), 1) << row.name;
        EXPECT_EQ(box->MailBoxTrashSize(5), box->MessageValuesOf(5, 1).Size) << row.name;
        EXPECT_EQ(PairProblems(Folder(), "work"), "") << row.name;
    }
}

TEST_F(MailboxWithoutSelectionTest, ACompactionByNumberKeepsTheSelectionAndItsMessage)
{
    Append(1, {"one"}, "one");
    Append(1, {"two"}, "two");
    for (const std::int32_t selected : {5, 1}) {
        box->EmptyMailBox(5);
        for (const char* s : {"a", "b", "c", "d"})
            Append(5, {std::string("text ") + s}, s);
        box->DeleteMessageOf(5, 1);
        ASSERT_GT(box->MailBoxTrashSize(5), 0);
        box->SetCurrentMailBoxNumber(selected);
        box->SetMsg_Number(2);
        box->LoadMessageText();
        const Selection before = Selected();
        RecordingViewer work;
        work.Watch(*box, "work");

        box->CompactMailBoxOf(5);

        EXPECT_EQ(box->MailBoxTrashSize(5), 0) << selected;
        EXPECT_TRUE(work.calls.empty()) << "numbers stay, so the lists are told nothing";
        EXPECT_EQ(Selected(), before) << selected;
        // Its message is read from where the compaction put it.
        box->LoadMessageText();
        EXPECT_EQ(box->Msg_Text, before.text) << selected;
        // Its index is in step: a flag lands on the record where it is now.
        EXPECT_NO_THROW(box->SetMessageFlag('R')) << selected;
        EXPECT_EQ(box->MessageValuesOf(selected, 2).Flag, 'R') << selected;
        EXPECT_EQ(Subjects(5), (Strings{"b", "c", "d"})) << selected;
        EXPECT_EQ(PairProblems(Folder(), "work"), "") << selected;
    }
}

TEST_F(MailboxWithoutSelectionTest, CallsByNumberThatCannotBeDoneChangeNothing)
{
    Append(5, {"a"}, "a");
    Append(5, {"b"}, "b");
    box->DeleteMessageOf(5, 1);
    box->SetCurrentMailBoxNumber(5);
    const Selection before = Selected();
    const std::string idx = Idx("work"), mbx = Mbx("work");
    EXPECT_THROW(box->AppendMessageToGroupOf(6, Message("x", {"x"})), ERangeError);
    EXPECT_EQ(box->HeldMessages(), 0);
    EXPECT_THROW(box->DeleteMessageOf(6, 1), ERangeError);
    EXPECT_THROW(box->CompactMailBoxOf(6), ERangeError);
    // A damaged record stops the compaction with the files as they were.
    std::string damaged = idx;
    damaged[267 + 252] = char(0x7f);
    WriteFile(Folder() + "work.idx", damaged);
    EXPECT_THROW(box->CompactMailBoxOf(5), EMailboxDamaged);
    EXPECT_EQ(Idx("work"), damaged);
    EXPECT_EQ(Mbx("work"), mbx);
    WriteFile(Folder() + "work.idx", idx);
    EXPECT_EQ(Selected(), before);
}

} // namespace
