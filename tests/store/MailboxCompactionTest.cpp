// Compaction: the new pair, and what an interrupted one leaves behind.

#include "MailboxTestSupport.h"

#include "store/EMailboxDamaged.h"

#include <unistd.h>

namespace {
class MailboxCompactionTest : public MailboxTest {
protected:
    // Five texts, the 2nd and 4th deleted; the 3rd has a blank flag.
    void FillWithTrash()
    {
        const char flags[] = {'U', 'V', ' ', 'R', 'U'};
        for (int i = 0; i < 5; ++i) {
            Append(5, {"text " + std::to_string(i + 1), std::string(std::size_t(i), 'x')}, "s" + std::to_string(i + 1),
                   flags[i]);
            box->SetCurrentMailBoxNumber(5);
            box->SetMsg_Number(i + 1);
        }
        for (int n : {4, 2}) {
            box->SetCurrentMailBoxNumber(5);
            box->SetMsg_Number(n);
            box->DeleteMessage();
        }
    }

    std::vector<std::string> Subjects()
    {
        std::vector<std::string> out;
        box->SetCurrentMailBoxNumber(5);
        for (int n = 1; n <= box->CurrentMailBoxMessages(); ++n) {
            box->SetMsg_Number(n);
            box->LoadMessageText();
            out.push_back(box->Msg_Subject + ":" + box->Msg_Text.at(0) + ":" + box->Msg_Flag);
        }
        return out;
    }
};

TEST_F(MailboxCompactionTest, KeepsTheMessagesInOrderWithoutTheTrash)
{
    FillWithTrash();
    SetUnread("work", 3);
    box->SetCurrentMailBoxNumber(5);
    box->SetMsg_Number(1);
    box->SetMessageFlag('U');
    const std::string before = Idx("work");
    RecordingViewer v;
    v.Watch(*box, "work");
    box->SetCurrentMailBoxNumber(5);
    box->CompactMailBox();

    // Texts 1, 3 and 5 back to back.
    const std::string t1("text 1\r\n\r\n\0", 11), t3("text 3\r\nxx\r\n\0", 13), t5("text 5\r\nxxxx\r\n\0", 15);
    EXPECT_EQ(Mbx("work"), t1 + t3 + t5);
    auto rec = [&](int oldN, std::int32_t offset, char flag) {
        std::string r = before.substr(std::size_t(oldN) * 267, 267);
        r.replace(252, 4, ExpectedRecord({"", "", "", "", 0, 0, offset, 0, 0, 0, flag}).substr(252, 4));
        r[266] = flag;
        return r;
    };
    EXPECT_EQ(Idx("work"),
              WithHeader(std::string(267, '\0'), 39, 0, 39, 3) + rec(1, 0, 'U') + rec(2, 11, 'U') + rec(3, 24, 'U'));
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s1:text 1:U", "s3:text 3:U", "s5:text 5:U"}));
    EXPECT_EQ(Unread("work"), 3);
    EXPECT_EQ(box->CurrentNMailBoxTrash(), 0);
    EXPECT_FALSE(Exists(Folder() + "sjgafhge.idx"));
    EXPECT_FALSE(Exists(Folder() + "sjgafhge.mbx"));
    // Numbers stay as they were, so the lists are told nothing.
    EXPECT_TRUE(v.calls.empty());
}

// Texts of many sizes between trash, gathered and written a buffer at a time,
// and a run of texts longer than that buffer copied as one: each lands back
// to back in the order of the index, whichever way it went.
TEST_F(MailboxCompactionTest, LargeMailboxKeepsEveryTextAcrossBufferEnds)
{
    std::string mbx, idx = std::string(267, '\0'), kept;
    std::int32_t count = 0, trash = 0;
    for (int i = 0; i < 160; ++i) {
        // Every third text is trash; texts 40 to 59 lie back to back, 1.3 MiB in all.
        const std::size_t size = i >= 40 && i < 60 ? 70001 : std::size_t(1000 + (i * 7919) % 30000);
        std::string text = "text " + std::to_string(i) + " " + std::string(size, char('a' + i % 26)) + "\r\n";
        text += '\0';
        const auto offset = static_cast<std::int32_t>(mbx.size());
        mbx += text;
        if (i % 3 == 2 && (i < 40 || i >= 60)) {
            trash += static_cast<std::int32_t>(text.size());
            continue;
        }
        idx += ExpectedRecord(
            {"", "", "s" + std::to_string(i), "", static_cast<std::int32_t>(text.size()), 1, offset, 0, 0, 0, 'V'});
        kept += text;
        ++count;
    }
    const auto size = static_cast<std::int32_t>(mbx.size());
    WriteFile(Folder() + "work.mbx", mbx);
    WriteFile(Folder() + "work.idx", WithHeader(idx, size, trash, size, static_cast<std::int16_t>(count)));

    box->SetCurrentMailBoxNumber(5);
    box->CompactMailBox();
    EXPECT_TRUE(Mbx("work") == kept) << "the kept texts, back to back";
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
    EXPECT_EQ(box->CurrentMailBoxMessages(), count);
    EXPECT_EQ(box->CurrentNMailBoxSize(), static_cast<std::int32_t>(kept.size()));
    EXPECT_EQ(box->CurrentNMailBoxTrash(), 0);
}

TEST_F(MailboxCompactionTest, SelectionShowsTheCompactedMailbox)
{
    FillWithTrash();
    box->SetCurrentMailBoxNumber(5);
    box->SetMsg_Number(3);
    box->CompactMailBox();
    EXPECT_EQ(box->CurrentMailBoxNumber(), 5);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 3);
    EXPECT_EQ(box->Msg_Number(), 1);
    EXPECT_EQ(box->Msg_Subject, "s1");
}

TEST_F(MailboxCompactionTest, AnEmptiedOutMailboxCompactsToAnEmptyPair)
{
    Append(5, {"gone"});
    box->SetCurrentMailBoxNumber(5);
    box->DeleteMessage();
    box->CompactMailBox();
    EXPECT_EQ(Idx("work"), std::string(267, '\0'));
    EXPECT_EQ(Mbx("work"), "");
}

TEST_F(MailboxCompactionTest, ALeftoverScratchPairIsRemovedFirst)
{
    FillWithTrash();
    // An uncommitted scratch pair of an earlier run, holding junk.
    WriteFile(Folder() + "sjgafhge.idx", std::string(267 * 2, 'j'));
    WriteFile(Folder() + "sjgafhge.mbx", "junk");
    box->SetCurrentMailBoxNumber(5);
    box->CompactMailBox();
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"s1:text 1:U", "s3:text 3:U", "s5:text 5:U"}));
    EXPECT_FALSE(Exists(Folder() + "sjgafhge.idx"));
    EXPECT_FALSE(Exists(Folder() + "sjgafhge.mbx"));
}

TEST_F(MailboxCompactionTest, ACompactionStoppedBetweenItsRenamesIsFinished)
{
    FillWithTrash();
    // Compact a copy, then put back the state between the two renames: the
    // new message file in place, the new index still under the scratch stem.
    const std::string oldIdx = Idx("work");
    box->SetCurrentMailBoxNumber(5);
    box->CompactMailBox();
    const std::string newIdx = Idx("work");
    WriteFile(Folder() + "sjgafhge.idx", newIdx);
    WriteFile(Folder() + "work.idx", oldIdx);

    TNMailBox fresh;
    fresh.SetMailBoxes(box->MailBoxes());
    fresh.SetMailBoxDirectory(Folder());
    fresh.SetCurrentMailBoxNumber(5);
    EXPECT_EQ(fresh.CurrentMailBoxMessages(), 3);
    EXPECT_EQ(Idx("work"), newIdx);
    EXPECT_FALSE(Exists(Folder() + "sjgafhge.idx"));
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
}

TEST_F(MailboxCompactionTest, ADamagedRecordStopsItWithTheOriginalsUntouched)
{
    FillWithTrash();
    std::string idx = Idx("work");
    idx[2 * 267 + 252] = char(0x7f); // record 2 points past the message file
    WriteFile(Folder() + "work.idx", idx);
    const std::string mbx = Mbx("work");
    box->SetCurrentMailBoxNumber(5);
    EXPECT_THROW(box->CompactMailBox(), EMailboxDamaged);
    EXPECT_EQ(Idx("work"), idx);
    EXPECT_EQ(Mbx("work"), mbx);
    EXPECT_FALSE(Exists(Folder() + "sjgafhge.idx"));
    EXPECT_FALSE(Exists(Folder() + "sjgafhge.mbx"));
}
} // namespace
