// The bytes of a mailbox pair after each operation of the store.

#include "MailboxTestSupport.h"

#include "platform/AppError.h"
#include "store/EMailboxDamaged.h"
#include "store/StoreLimits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// One index record of 267 bytes, all zeros: the whole index of a pair that holds no message, as
// the tests below compare against.
const std::string kZero(267, '\0');

class MailboxFileTest : public MailboxTest {};

// Mailboxes 1, 2, 3 and 5 are m0, m1, m2 and work, as the selections and file names in the tests
// below show; each stem is checked on its own.
TEST_F(MailboxFileTest, NewPairsAreOneZeroRecordAndAnEmptyMessageFile)
{
    for (const char* stem : {"m0", "m1", "m2", "m3", "work"}) {
        EXPECT_EQ(Idx(stem), kZero) << stem;
        EXPECT_TRUE(Exists(Folder() + stem + ".mbx")) << stem;
        EXPECT_EQ(Mbx(stem), "") << stem;
    }
}

TEST_F(MailboxFileTest, AppendWritesTextRecordAndHeader)
{
    box->SetCurrentMailBoxNumber(1);
    box->Msg_Text = {"abc"};
    box->Msg_From = "from";
    box->Msg_To = "to";
    box->Msg_Subject = "subj";
    box->Msg_Date = "date";
    box->Msg_Part = 0;
    box->Msg_AttachStart = 7;
    box->Msg_AttachEnd = 9;
    box->Msg_Flag = 'U';
    // Each line of the text is stored with CR LF after it, and a single NUL closes the whole text,
    // so {"abc"} takes 6 bytes.
    box->AppendMessage();
    EXPECT_EQ(Mbx("m0"), std::string("abc\r\n\0", 6));
    // Size 6 at offset 0 in the message file, with the attachment bounds 7 and 9 and the flag
    // copied from the Msg_ fields set above.
    const std::string rec1 = ExpectedRecord({"from", "to", "subj", "date", 6, 1, 0, 7, 9, 0, 'U'});
    // Record 0 carries the bytes of the record just appended beside its four fields.
    EXPECT_EQ(Idx("m0"), WithHeader(rec1, 6, 0, 6, 1) + rec1);

    box->Msg_Text = {"xyz"};
    box->Msg_Subject = "two";
    box->AppendMessage();
    const std::string rec2 = ExpectedRecord({"from", "to", "two", "date", 6, 1, 6, 7, 9, 0, 'U'});
    EXPECT_EQ(Mbx("m0"), std::string("abc\r\n\0xyz\r\n\0", 12));
    // The second text starts at offset 6, where the first ends. Both size fields of the header
    // grow to 12, the trash stays 0, and the count becomes 2.
    EXPECT_EQ(Idx("m0"), WithHeader(rec2, 12, 0, 12, 2) + rec1 + rec2);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 2);
    EXPECT_EQ(box->CurrentNMailBoxSize(), 12);
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
}

TEST_F(MailboxFileTest, LongHeaderValuesAreCutToTheirFields)
{
    box->SetCurrentMailBoxNumber(1);
    box->Msg_Text = {"x"};
    box->Msg_From = std::string(100, 'f');
    box->Msg_To = std::string(81, 't');
    box->Msg_Subject = std::string(41, 's');
    box->Msg_Date = std::string(60, 'd');
    box->Msg_Flag = 'U';
    box->AppendMessage();
    const std::string idx = Idx("m0");
    // Each field is a length byte followed by its characters. From and To take 81 bytes at record
    // offsets 0 and 81, so 100 and 81 characters are cut to 80.
    EXPECT_EQ(idx.substr(267, 81), char(80) + std::string(80, 'f'));
    EXPECT_EQ(idx.substr(267 + 81, 81), char(80) + std::string(80, 't'));
    // Subject and Date take 41 bytes at record offsets 162 and 203, so 41 and 60 characters are
    // cut to 40.
    EXPECT_EQ(idx.substr(267 + 162, 41), char(40) + std::string(40, 's'));
    EXPECT_EQ(idx.substr(267 + 203, 41), char(40) + std::string(40, 'd'));
}

TEST_F(MailboxFileTest, NulInsideALineIsStoredAsABlank)
{
    Append(1, {std::string("a\0b", 3), "c"});
    // The NUL inside the first line is stored as a blank. The text is then 3+2, plus 1+2, plus the
    // closing NUL: 9 bytes.
    EXPECT_EQ(Mbx("m0"), std::string("a b\r\nc\r\n\0", 9));
    box->SetCurrentMailBoxNumber(1);
    box->LoadMessageText();
    EXPECT_EQ(box->Msg_Text, (std::vector<std::string>{"a b", "c"}));
}

TEST_F(MailboxFileTest, AppendWithoutTextOrSelectionWritesNothing)
{
    RecordingViewer v;
    v.Watch(*box, "m0");
    box->SetCurrentMailBoxNumber(1);
    box->Msg_Text.clear();
    box->AppendMessage();
    // A second store that shares the mailbox list and folder but has no mailbox selected, so its
    // append has nowhere to go.
    TNMailBox other;
    other.SetMailBoxes(box->MailBoxes());
    other.SetMailBoxDirectory(Folder());
    other.Msg_Text = {"abc"};
    other.AppendMessage(); // nothing selected
    EXPECT_EQ(Idx("m0"), kZero);
    EXPECT_EQ(Mbx("m0"), "");
    // The viewer sees no change in either case, because neither append reached the files.
    EXPECT_TRUE(v.calls.empty());
}

TEST_F(MailboxFileTest, ReadingBackSplitsLinesAtEveryLineEnd)
{
    struct Row {
        const char* name;
        std::vector<std::string> stored;
        std::vector<std::string> read;
    };
    // A lone CR or LF inside a stored line is read back as a line end, while an empty last line
    // survives the round trip.
    const std::vector<Row> rows = {
        {"plain-lines", {"one", "two"}, {"one", "two"}},
        {"empty-last-line-kept", {"body", ""}, {"body", ""}},
        {"only-an-empty-line", {""}, {""}},
        {"lone-cr-ends-a-line", {"a\rb"}, {"a", "b"}},
        {"lone-lf-ends-a-line", {"a\nb"}, {"a", "b"}},
    };
    for (const auto& row : rows) {
        Append(5, row.stored);
        box->SetCurrentMailBoxNumber(5);
        // Each row is appended to the work mailbox and read back as its last message, so the
        // earlier rows do not disturb the later ones.
        box->SetMsg_Number(box->CurrentMailBoxMessages());
        box->LoadMessageText();
        EXPECT_EQ(box->Msg_Text, row.read) << row.name;
    }
}

TEST_F(MailboxFileTest, SetMessageFlagRewritesOnlyTheFlagByte)
{
    Append(1, {"a"});
    Append(1, {"b"});
    RecordingViewer v;
    v.Watch(*box, "m0");
    const std::string before = Idx("m0");
    box->SetCurrentMailBoxNumber(1);
    box->SetMsg_Number(2);
    box->SetMessageFlag('V');
    std::string expected = before;
    // The flag is the last byte of its 267-byte record, and record n starts at n*267 because
    // record 0 is the header.
    expected[2 * 267 + 266] = 'V';
    EXPECT_EQ(Idx("m0"), expected);
    EXPECT_EQ(box->Msg_Flag, 'V');
    // Only the changed message number, 2, is reported, with the flag-change code.
    EXPECT_EQ(v.calls, (std::vector<std::pair<int, std::int32_t>>{{mcFlagChanged, 2}}));
}

TEST_F(MailboxFileTest, DeleteKeepsTheOtherRecordsAndCountsTheTrash)
{
    Append(1, {"one"}, "1");
    Append(1, {"two!"}, "2");
    Append(1, {"three"}, "3");
    SetUnread("m0", 3);
    RecordingViewer v;
    v.Watch(*box, "m0");
    const std::string idx = Idx("m0"), mbx = Mbx("m0");
    box->SetCurrentMailBoxNumber(1);
    box->SetMsg_Number(2);
    // The texts are "one", "two!" and "three", which take 6, 7 and 8 bytes, 21 in all.
    box->DeleteMessage();

    const std::string rec1 = idx.substr(267, 267), rec3 = idx.substr(3 * 267, 267);
    // The record of message 2 drops out of the index. Its 7 bytes stay in the message file and are
    // counted as trash, and both size fields stay at 21.
    EXPECT_EQ(Idx("m0"), WithHeader(idx.substr(0, 267), 21, 7, 21, 2) + rec1 + rec3);
    EXPECT_EQ(Mbx("m0"), mbx);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 2);
    EXPECT_EQ(box->CurrentNMailBoxTrash(), 7);
    // The selected number stays 2, and it now names what was message 3.
    EXPECT_EQ(box->Msg_Number(), 2);
    // The deleted message counted as unread, so the count drops from 3 to 2.
    EXPECT_EQ(Unread("m0"), 2);
    EXPECT_EQ(v.calls, (std::vector<std::pair<int, std::int32_t>>{{mcMessageDeleted, 2}}));
    // temp.idx is the scratch name the index is rewritten under. It must be gone once the delete
    // succeeds.
    EXPECT_FALSE(Exists(Folder() + "temp.idx"));
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
}

TEST_F(MailboxFileTest, TextsSharedByRecordsBecomeTrashOnceAndOnlyWhenNoRecordIsLeftOnThem)
{
    // Records 1 and 2 point at one text (an index rebuilt or copied by hand
    // can hold such records); record 3 has its own.
    const std::string shared("abc\r\n\0", 6), own("de\r\n\0", 5);
    const std::string records = ExpectedRecord({"", "", "1", "", 6, 1, 0, 0, 0, 0, 'V'}) +
                                ExpectedRecord({"", "", "2", "", 6, 1, 0, 0, 0, 0, 'V'}) +
                                ExpectedRecord({"", "", "3", "", 5, 1, 6, 0, 0, 0, 'V'});
    struct Step {
        bool move;
        std::vector<std::int32_t> numbers; // deleted one by one, or moved at once
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::int32_t trash;
        bool stillShared = false; // both sharers are left: the sizes add up to more than the file
    } rows[] = {
        {"delete-one-of-the-two", {{false, {1}}}, 0},
        {"delete-both-one-by-one", {{false, {1, 1}}}, 6},
        {"move-both-at-once", {{true, {1, 2}}}, 6},
        {"move-one-then-delete-the-other", {{true, {2}}, {false, {1}}}, 6},
        {"move-all", {{true, {1, 2, 3}}}, 11},
        {"delete-the-own-text", {{false, {3}}}, 5, true},
    };
    for (const auto& row : rows) {
        // Every row starts from the same pair: 11 bytes of text, with records 1 and 2 both at
        // offset 0 and size 6.
        WriteFile(Folder() + "m0.idx", WithHeader(kZero, 11, 0, 11, 3) + records);
        WriteFile(Folder() + "m0.mbx", shared + own);
        box->SetCurrentMailBoxNumber(5);
        // Work is emptied for each row, so the moved records of one row do not pile up under the
        // next.
        box->EmptyMailBox(5);
        for (const Step& step : row.steps) {
            box->SetCurrentMailBoxNumber(1);
            if (step.move) {
                box->MoveMessages(step.numbers, "work");
                continue;
            }
            for (const std::int32_t n : step.numbers) {
                box->SetCurrentMailBoxNumber(1);
                box->SetMsg_Number(n);
                // Deleting number 1 twice removes records 1 and 2, because after the first delete
                // the second sharer moves down to number 1.
                box->DeleteMessage();
            }
        }
        // What the store wrote, it opens again.
        TNMailBox fresh;
        // A new store reads the pair only from disk, so the checks below see what was written and
        // not state held in memory.
        fresh.SetMailBoxes(box->MailBoxes());
        fresh.SetMailBoxDirectory(Folder());
        EXPECT_NO_THROW(fresh.SetCurrentMailBoxNumber(1)) << row.name;
        // The shared 6 bytes count as trash only once, and only after both records that point at
        // them are gone. The own text adds 5 more.
        EXPECT_EQ(fresh.CurrentNMailBoxTrash(), row.trash) << row.name;
        // With both sharers left, their sizes add up to 12 against an 11-byte file, so the pair
        // check of m0 is skipped for that row.
        if (!row.stillShared) {
            EXPECT_EQ(PairProblems(Folder(), "m0"), "") << row.name;
        }
        EXPECT_EQ(PairProblems(Folder(), "work"), "") << row.name;
    }
}

TEST_F(MailboxFileTest, FailedIndexRewriteRaisesAndKeepsTheIndex)
{
    Append(1, {"one"});
    const std::string idx = Idx("m0");
    // A folder in the way of the scratch index makes its creation fail.
    ASSERT_EQ(::mkdir((Folder() + "temp.idx").c_str(), 0700), 0);
    box->SetCurrentMailBoxNumber(1);
    // The rewrite has to go through temp.idx. When that fails, the error is raised before the real
    // index or the count is touched.
    EXPECT_THROW(box->DeleteMessage(), EInOutError);
    EXPECT_EQ(Idx("m0"), idx);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 1);
    // A move whose deletion fails says so and leaves the message in both mailboxes.
    box->SetCurrentMailBoxNumber(1);
    // The copy into m2 comes first and succeeds. The delete from m0 then fails on the same scratch
    // index, so the exception follows a completed copy.
    EXPECT_THROW(box->MoveMessage("m2"), EInOutError);
    EXPECT_EQ(Idx("m0"), idx);
    // The 16-bit value at header offset 264 is the message count; m2 now holds the copy.
    EXPECT_EQ(Le16(Idx("m2"), 264), 1);
}

TEST_F(MailboxFileTest, EmptyingResetsThePairAndItsCount)
{
    Append(3, {"trash"});
    Append(1, {"keep"});
    SetUnread("m2", 4);
    RecordingViewer trash, received;
    trash.Watch(*box, "m2");
    received.Watch(*box, "m0");
    box->SetCurrentMailBoxNumber(1);
    // Mailbox 3 (m2) is emptied while mailbox 1 stays selected.
    box->EmptyMailBox(3);
    EXPECT_EQ(Idx("m2"), kZero);
    EXPECT_EQ(Mbx("m2"), "");
    EXPECT_EQ(Unread("m2"), 0);
    // Only the viewer of the emptied pair is told, with the emptied code and number 0.
    EXPECT_EQ(trash.calls, (std::vector<std::pair<int, std::int32_t>>{{mcMailboxEmptied, 0}}));
    EXPECT_TRUE(received.calls.empty());
    EXPECT_EQ(box->CurrentMailBoxNumber(), 1);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 1);

    // Emptying the selected mailbox resets its count and its selected number to 0.
    box->EmptyMailBox(1);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 0);
    EXPECT_EQ(box->Msg_Number(), 0);
}

TEST_F(MailboxFileTest, AnInterruptedAppendIsRolledBackWhenTheMailboxIsOpened)
{
    Append(1, {"kept"});
    const std::string idx = Idx("m0"), mbx = Mbx("m0");
    // What a crash before the header leaves: the records (a move's copies
    // each start where the one before ends), then none, part or all of
    // their texts.
    struct Row {
        const char* name;
        std::string records;
        std::vector<std::string> tails;
    };
    // The kept text takes 7 bytes, so the first extra record starts at offset 7 and the second at
    // 7+5 = 12.
    const std::string two = ExpectedRecord({"a@b", "", "", "", 5, 1, 7, 0, 0, 0, 'U'}) +
                            ExpectedRecord({"c@d", "", "", "", 6, 1, 12, 0, 0, 0, 'U'});
    // Before any text is written the records may be cut by a kill inside
    // their write, or lie past the count as zeros that never reached the disk.
    const std::vector<Row> rows = {
        {"one-message",
         ExpectedRecord({"", "", "", "", 7, 1, 7, 0, 0, 0, 'U'}),
         {std::string(), std::string("lo"), std::string("lost\r\n\0", 7)}},
        {"several-messages",
         two,
         {std::string(), std::string("one\r\n\0tw", 8), std::string("one\r\n\0two\r\n\0", 11)}},
        {"first-record-cut", two.substr(0, 100), {std::string()}},
        {"second-record-cut", two.substr(0, 400), {std::string()}},
        {"records-never-on-disk", std::string(two.size(), '\0'), {std::string()}},
        {"second-record-never-on-disk", two.substr(0, 267) + std::string(267, '\0'), {std::string()}},
        {"cut-record-never-on-disk", two.substr(0, 300) + std::string(234, '\0'), {std::string()}},
    };
    // Every row is tried with each of its tails: no text, part of a text, or every text written.
    for (const auto& row : rows) {
        for (const std::string& tail : row.tails) {
            WriteFile(Folder() + "m0.mbx", mbx + tail);
            WriteFile(Folder() + "m0.idx", idx + row.records);
            box->SetCurrentMailBoxNumber(1);
            // Opening the mailbox cuts the files back to the header's count of one message, and
            // the byte checks below confirm the rollback.
            EXPECT_EQ(box->CurrentMailBoxMessages(), 1) << row.name;
            EXPECT_EQ(Idx("m0"), idx) << row.name << " " << tail.size();
            EXPECT_EQ(Mbx("m0"), mbx) << row.name << " " << tail.size();
        }
    }
}

TEST_F(MailboxFileTest, AnythingButAnInterruptedAppendIsDamagedAndNoByteIsCut)
{
    Append(1, {"first"}, "one");
    const std::string oneIdx = Idx("m0");
    Append(1, {"second message"}, "two");
    Append(1, {"third"}, "three");
    const std::string threeIdx = Idx("m0"), mbx = Mbx("m0");
    // A record for an 8-byte text placed right after the 33 bytes of the three kept texts, as an
    // unfinished append would leave it.
    const std::string extra = ExpectedRecord({"", "", "", "", 8, 1, std::int32_t(mbx.size()), 0, 0, 0, 'U'});
    struct Row {
        const char* name;
        std::string idx, mbx;
    };
    const std::vector<Row> rows = {
        {"index-restored-from-a-backup", oneIdx, mbx},
        {"index-zeroed", std::string(threeIdx.size(), '\0'), mbx},
        {"index-of-one-zero-record", kZero, mbx},
        {"text-without-its-record", threeIdx, mbx + std::string("lost\r\n\0", 7)},
        {"two-records-past-the-count", threeIdx + extra + extra, mbx},
        {"record-past-the-count-elsewhere", threeIdx + ExpectedRecord({"", "", "", "", 8, 1, 3, 0, 0, 0, 'U'}),
         mbx + "x"},
        {"text-longer-than-its-record", threeIdx + extra, mbx + std::string(9, 'x')},
        // Texts are written only after their records are on disk.
        {"part-of-a-record-and-a-text", threeIdx + extra.substr(0, 100), mbx + "x"},
        {"zeros-past-the-count-and-a-text", threeIdx + std::string(267, '\0'), mbx + "x"},
        {"record-then-zeros-and-more-text", threeIdx + extra + std::string(267, '\0'), mbx + std::string(9, 'x')},
        {"zeros-then-a-record", threeIdx + std::string(267, '\0') + extra, mbx},
    };
    // Each row is a pair that no cut-short append can explain, so opening it must fail with the
    // damage error.
    for (const auto& row : rows) {
        WriteFile(Folder() + "m0.idx", row.idx);
        WriteFile(Folder() + "m0.mbx", row.mbx);
        try {
            box->SetCurrentMailBoxNumber(1);
            ADD_FAILURE() << row.name << ": no error";
        } catch (const EMailboxDamaged& e) {
            const std::string text = e.what();
            // The message names the message file and carries the repair hint text checked on the
            // next line.
            EXPECT_NE(text.find(Folder() + "m0.mbx"), std::string::npos) << row.name << ": " << text;
            EXPECT_NE(text.find("Fenlow's Repair Index"), std::string::npos) << row.name << ": " << text;
        }
        // Nothing is cut or rewritten when the pair is found damaged: both files keep every byte.
        EXPECT_EQ(Idx("m0"), row.idx) << row.name;
        EXPECT_EQ(Mbx("m0"), row.mbx) << row.name;
    }
}
TEST_F(MailboxFileTest, AGroupReachesNoFileBeforeItsCommitThenWritesWhatAppendsOneByOneWould)
{
    Append(1, {"kept"});
    Append(2, {"kept"});
    const std::string idx = Idx("m0"), mbx = Mbx("m0");
    RecordingViewer viewer;
    // The watch has to succeed, or the empty list of calls below would prove nothing.
    ASSERT_TRUE(viewer.Watch(*box, "m0"));
    const std::vector<std::vector<std::string>> texts = {{"one"}, {"two", "lines"}, {"three"}};
    for (std::size_t i = 0; i < texts.size(); ++i)
        Append(1, texts[i], "s" + std::to_string(i), 'U', true);
    // Appends made with the group argument set are held in memory. The files, the viewer and the
    // selected count stay as they were until SyncMailBox commits them.
    EXPECT_EQ(Idx("m0"), idx);
    EXPECT_EQ(Mbx("m0"), mbx);
    EXPECT_TRUE(viewer.calls.empty());
    EXPECT_EQ(box->CurrentMailBoxMessages(), 1);

    // Committed while another mailbox is selected: that selection stays.
    box->SetCurrentMailBoxNumber(2);
    // The commit goes to mailbox 1 although mailbox 2 is selected. The selection and its count of
    // 1 are left alone.
    box->SyncMailBox(1);
    EXPECT_EQ(box->CurrentMailBoxNumber(), 2);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 1);
    // Each held message is reported in order with the number it gets, following the one kept
    // message.
    EXPECT_EQ(viewer.calls, (std::vector<std::pair<int, std::int32_t>>{
                                {mcMessageAdded, 2}, {mcMessageAdded, 3}, {mcMessageAdded, 4}}));
    for (std::size_t i = 0; i < texts.size(); ++i)
        Append(2, texts[i], "s" + std::to_string(i));
    // m1 held the same kept text, so appending the same texts one by one must give byte-identical
    // files.
    EXPECT_EQ(Idx("m0"), Idx("m1"));
    EXPECT_EQ(Mbx("m0"), Mbx("m1"));
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
    box->SyncMailBox(1);
    // A second commit with nothing held reports nothing more.
    EXPECT_EQ(viewer.calls.size(), 3u);
}

TEST_F(MailboxFileTest, AGroupCommitCutAtAnyPointIsRolledBackWhenTheMailboxIsOpened)
{
    Append(1, {"kept"});
    const std::string idx = Idx("m0"), mbx = Mbx("m0");
    // Three held texts on top of the kept one, committed together below.
    for (const char* subject : {"one", "two", "three"})
        Append(1, {std::string("text of ") + subject}, subject, 'U', true);
    box->SyncMailBox(1);
    ASSERT_EQ(box->CurrentMailBoxMessages(), 4);
    // The commit writes the records, flushes them, writes the texts one by
    // one, flushes them, then the header: every state a kill or a crash can
    // leave before the header is written.
    const std::string records = Idx("m0").substr(idx.size()), texts = Mbx("m0").substr(mbx.size());
    // The commit added three whole records after the kept one.
    ASSERT_EQ(records.size(), 3u * 267);
    std::vector<std::pair<std::string, std::string>> states;
    // Records cut every 89 bytes, from none to all 801 bytes, which gives 10 states.
    for (std::size_t cut = 0; cut <= records.size(); cut += 89)
        states.emplace_back(records.substr(0, cut), "");
    // Whole records lost from the end and left as zeros: 0 to 3 of them.
    for (std::size_t lost = 0; lost <= records.size(); lost += 267)
        states.emplace_back(records.substr(0, records.size() - lost) + std::string(lost, '\0'), "");
    // All three records present, with every length of the new texts from none to all of them.
    for (std::size_t cut = 0; cut <= texts.size(); ++cut)
        states.emplace_back(records, texts.substr(0, cut));
    // Every state must open as the single kept message, with both files cut back to their bytes
    // from before the group.
    for (const auto& [tail, text] : states) {
        WriteFile(Folder() + "m0.idx", idx + tail);
        WriteFile(Folder() + "m0.mbx", mbx + text);
        box->SetCurrentMailBoxNumber(1);
        EXPECT_EQ(box->CurrentMailBoxMessages(), 1) << tail.size() << " " << text.size();
        EXPECT_EQ(Idx("m0"), idx) << tail.size() << " " << text.size();
        EXPECT_EQ(Mbx("m0"), mbx) << tail.size() << " " << text.size();
    }
}

TEST_F(MailboxFileTest, AGroupIsRefusedAtTheMessageThatWouldNotFitAndAFailedCommitDropsIt)
{
    // One short of the signed 32-bit limit less two texts of 6 bytes (sparse).
    const std::int32_t big = INT32_MAX - 13;
    WriteFile(Folder() + "m0.idx", WithHeader(std::string(267, '\0'), big, big, big, 0));
    const int fd = ::open((Folder() + "m0.mbx").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The message file is made sparse at the size the header claims, so the header and the file
    // agree on the near-limit size.
    ASSERT_EQ(::ftruncate(fd, big), 0);
    ::close(fd);
    // Two 6-byte texts bring the size to INT32_MAX - 1.
    Append(1, {"abc"}, "s", 'U', true);
    Append(1, {"def"}, "s", 'U', true);
    // The third text would carry the size past INT32_MAX, so it is refused while it is being held,
    // before any commit.
    EXPECT_THROW(Append(1, {"ghi"}, "s", 'U', true), ERangeError);
    // The two messages that fit are still committed.
    box->SyncMailBox(1);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 2);

    // A commit that cannot write (a folder where the message file was, even
    // for root) holds nothing more: the group is dropped, not written later.
    box->EmptyMailBox(1);
    // The index of the emptied pair, which the failed group must leave as it is.
    const std::string idx = Idx("m0");
    Append(1, {"lost"}, "s", 'U', true);
    ::unlink((Folder() + "m0.mbx").c_str());
    ASSERT_EQ(::mkdir((Folder() + "m0.mbx").c_str(), 0700), 0);
    // The commit cannot open the message file, so it raises and drops the held message.
    EXPECT_THROW(box->SyncMailBox(1), EAppError);
    ::rmdir((Folder() + "m0.mbx").c_str());
    WriteFile(Folder() + "m0.mbx", "");
    // With the message file back, a second commit finds nothing held and writes nothing.
    box->SyncMailBox(1);
    EXPECT_EQ(Idx("m0"), idx);
    EXPECT_EQ(Mbx("m0"), "");
}
TEST_F(MailboxFileTest, HeldTextsThatReachTheLimitAreWrittenAtOnce)
{
    // Each line is 1022 bytes plus CR LF, which is 1024 bytes, so each of the two texts holds half
    // the limit plus one closing NUL.
    const std::vector<std::string> half(kMaxHeldAppendBytes / 2 / 1024, std::string(1022, 'x'));
    // The first half-limit text stays held, so the message file is still empty.
    Append(1, half, "first", 'U', true);
    EXPECT_EQ(Mbx("m0"), "");
    Append(1, half, "second", 'U', true);
    // Holding the second text reaches the limit, so both texts are written at once without a
    // SyncMailBox.
    EXPECT_EQ(Le16(Idx("m0"), 264), 2);
    // Both texts are on disk: each takes half.size()*1024 bytes plus 1.
    EXPECT_EQ(Mbx("m0").size(), 2 * (half.size() * 1024 + 1));
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
}

} // namespace
