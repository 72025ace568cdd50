// Selection, moves, unread counts, change notifications and the guards of the
// mailbox store.

#include "MailboxTestSupport.h"

#include "platform/AppError.h"
#include "store/EMailboxDamaged.h"
#include "store/MailboxStem.h"
#include "store/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Calls = std::vector<std::pair<int, std::int32_t>>;

class MailboxStoreTest : public MailboxTest {};

TEST_F(MailboxStoreTest, SelectingMailboxesAndMessages)
{
    Append(1, {"a"}, "first");
    Append(1, {"b"}, "second");
    box->SetCurrentMailBoxNumber(1);
    EXPECT_EQ(box->CurrentMailBoxName(), "m0");
    EXPECT_EQ(box->CurrentMailBoxMessages(), 2);
    EXPECT_EQ(box->Msg_Number(), 1);
    EXPECT_EQ(box->Msg_Subject, "first");

    box->SetMsg_Number(2);
    box->SetCurrentMailBoxNumber(0); // keeps the selection
    EXPECT_EQ(box->Msg_Number(), 2);
    box->SetMsg_Number(3); // past the count: nothing changes
    EXPECT_EQ(box->Msg_Number(), 2);
    EXPECT_EQ(box->Msg_Subject, "second");
    box->SetMsg_Number(0); // taken as 1
    EXPECT_EQ(box->Msg_Subject, "first");

    box->SetCurrentMailBoxName("WORK");
    EXPECT_EQ(box->CurrentMailBoxNumber(), 5);
    EXPECT_EQ(box->CurrentMailBoxName(), "work");
    EXPECT_EQ(box->Msg_Number(), 0);
    EXPECT_EQ(box->Msg_Flag, ' ');
    EXPECT_EQ(box->MailBoxTitle(5), "Work");
}

TEST_F(MailboxStoreTest, AppendThenSelectShowsTheNewCount)
{
    Append(1, {"a"});
    box->SetCurrentMailBoxNumber(1);
    box->SetMsg_Number(1);
    Append(1, {"b"});
    box->SetCurrentMailBoxNumber(1);
    EXPECT_EQ(box->CurrentMailBoxMessages(), 2);
    EXPECT_EQ(box->Msg_Number(), 1);
}

TEST_F(MailboxStoreTest, MailboxesNotInTheListAreRefusedWithoutTouchingFiles)
{
    Append(1, {"a"});
    box->SetCurrentMailBoxNumber(1);
    EXPECT_THROW(box->SetCurrentMailBoxNumber(6), ERangeError);
    EXPECT_EQ(box->CurrentMailBoxNumber(), 0);
    EXPECT_EQ(box->CurrentMailBoxName(), "");
    EXPECT_EQ(box->CurrentMailBoxMessages(), 0);
    EXPECT_THROW(box->SetCurrentMailBoxNumber(-1), ERangeError);
    EXPECT_THROW(box->SetCurrentMailBoxName("nosuch"), ERangeError);
    EXPECT_EQ(box->CurrentMailBoxNumber(), 0);
    EXPECT_THROW(box->MailBoxFileName(0), ERangeError);
    EXPECT_FALSE(Exists(Folder() + ".idx"));
    EXPECT_FALSE(Exists(Folder() + "nosuch.idx"));
}

TEST_F(MailboxStoreTest, StemsThatCannotBeFileNamesAreRefused)
{
    struct Row {
        const char* name;
        std::string stem;
        bool valid;
    };
    const std::vector<Row> rows = {
        {"standard", "m0", true},
        {"eight-characters", "abcd-_12", true},
        {"nine-characters", "abcdefghi", false},
        {"empty", "", false},
        {"parent-folder", "..", false},
        {"slash", "a/b", false},
        {"blank", "a b", false},
        {"deletion-scratch", "temp", false},
        {"compaction-scratch", "sjgafhge", false},
        {"utility-scratch", "rendxmbx", false},
        {"non-ascii", "m\xc3\xa4", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsValidMailboxStem(row.stem), row.valid) << row.name;

    box->SetMailBoxes({"m0=Messages Received", "../evil=Evil"});
    EXPECT_THROW(box->SetCurrentMailBoxNumber(2), EAppError);
    EXPECT_EQ(box->CurrentMailBoxNumber(), 0);
    EXPECT_THROW(box->CreateMailBoxFiles("../evil"), EAppError);
    EXPECT_FALSE(Exists(ProgramDir() + "evil.idx"));
}

TEST_F(MailboxStoreTest, MoveCopiesTheTextAndRecordToTheEndOfTheDestination)
{
    Append(5, {"w"});
    Append(1, {"only"}, "moved");
    const std::string srcIdx = Idx("m0");
    const std::string destHeader = Idx("work").substr(0, 267);
    box->SetCurrentMailBoxNumber(1);
    box->MoveMessage("work");

    EXPECT_EQ(Le16(Idx("m0"), 264), 0);
    EXPECT_EQ(Le32(Idx("m0"), 244), 7);
    EXPECT_EQ(Le32(Idx("m0"), 248), 7);
    EXPECT_EQ(Mbx("work"), std::string("w\r\n\0only\r\n\0", 11));
    const std::string rec2 = ExpectedRecord({"a@b", "c@d", "moved", "d", 7, 1, 4, 0, 0, 0, 'U'});
    EXPECT_EQ(Idx("work").substr(2 * 267), rec2);
    // The destination's header keeps its other bytes.
    EXPECT_EQ(Idx("work").substr(0, 267), WithHeader(destHeader, 11, 0, 11, 2));
    EXPECT_EQ(box->CurrentMailBoxMessages(), 0);
    EXPECT_TRUE(box->Msg_Text.empty());
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
    EXPECT_EQ(PairProblems(Folder(), "work"), "");
}

TEST_F(MailboxStoreTest, MovesKeepTheUnreadCountsRight)
{
    struct Row {
        const char* name;
        char flag;
        char stored;
        std::int32_t sourceBefore, sourceAfter, destAfter;
    };
    const std::vector<Row> rows = {
        {"unread-moves-its-count", 'U', 'U', 3, 2, 1},
        {"read-changes-no-count", 'V', 'V', 3, 3, 0},
        {"blank-becomes-unread", ' ', 'U', 3, 2, 1},
        {"nul-becomes-unread-source-not-below-zero", '\0', 'U', 0, 0, 1},
    };
    for (const auto& row : rows) {
        box->EmptyMailBox(1);
        box->EmptyMailBox(5);
        Append(1, {"x"}, "s", row.flag);
        SetUnread("m0", row.sourceBefore);
        box->SetCurrentMailBoxNumber(1);
        box->MoveMessage("work");
        EXPECT_EQ(Unread("m0"), row.sourceAfter) << row.name;
        EXPECT_EQ(Unread("work"), row.destAfter) << row.name;
        EXPECT_EQ(Idx("work")[267 + 266], row.stored) << row.name;
    }
}

TEST_F(MailboxStoreTest, MoveNotifiesSourceThenDestinationByExactStem)
{
    Append(1, {"a"});
    Append(1, {"b"});
    RecordingViewer source, work, upper;
    source.Watch(*box, "m0");
    work.Watch(*box, "work");
    upper.Watch(*box, "WORK");
    std::vector<std::string> order;
    source.onChange = [&] { order.push_back("source"); };
    upper.onChange = [&] { order.push_back("dest"); };
    box->SetCurrentMailBoxNumber(1);
    box->SetMsg_Number(2);
    box->MoveMessage("WORK"); // same files as "work", other viewers
    EXPECT_EQ(source.calls, (Calls{{mcMessageDeleted, 2}}));
    EXPECT_EQ(upper.calls, (Calls{{mcMessageAdded, 1}}));
    EXPECT_TRUE(work.calls.empty());
    EXPECT_EQ(order, (std::vector<std::string>{"source", "dest"}));
    EXPECT_EQ(Le16(Idx("work"), 264), 1);
    EXPECT_FALSE(Exists(Folder() + "WORK.idx"));
}

TEST_F(MailboxStoreTest, MoveIntoItsOwnMailboxIsRefused)
{
    Append(1, {"a"});
    const std::string idx = Idx("m0");
    box->SetCurrentMailBoxNumber(1);
    EXPECT_THROW(box->MoveMessage("M0"), EAppError);
    EXPECT_THROW(box->MoveMessage("../x"), EAppError);
    EXPECT_EQ(Idx("m0"), idx);
}

TEST_F(MailboxStoreTest, AStaleSelectionNeverOverwritesARecord)
{
    Append(1, {"a"}, "one");
    box->SetCurrentMailBoxNumber(1);
    // Another writer appends after the selection was made.
    TNMailBox other;
    other.SetMailBoxes(box->MailBoxes());
    other.SetMailBoxDirectory(Folder());
    other.SetCurrentMailBoxNumber(1);
    other.Msg_Text = {"b"};
    other.Msg_Subject = "two";
    other.AppendMessage();

    box->Msg_Text = {"c"};
    box->Msg_Subject = "three";
    box->AppendMessage();
    EXPECT_EQ(box->CurrentMailBoxMessages(), 3);
    EXPECT_EQ(PairProblems(Folder(), "m0"), "");
    box->SetCurrentMailBoxNumber(1);
    std::vector<std::string> subjects;
    for (int n = 1; n <= box->CurrentMailBoxMessages(); ++n) {
        box->SetMsg_Number(n);
        subjects.push_back(box->Msg_Subject);
    }
    EXPECT_EQ(subjects, (std::vector<std::string>{"one", "two", "three"}));

    // A move whose selected record was replaced meanwhile is refused.
    box->SetMsg_Number(1);
    other.SetCurrentMailBoxNumber(1);
    other.DeleteMessage();
    EXPECT_THROW(box->MoveMessage("work"), ERangeError);
    EXPECT_EQ(Le16(Idx("work"), 264), 0);
}

TEST_F(MailboxStoreTest, AppendsPastTheLimitsAreRefusedBeforeWriting)
{
    // A full mailbox: 32767 records.
    std::string idx = WithHeader(std::string(267, '\0'), 32767 * 2, 0, 32767 * 2, 32767);
    std::string mbx;
    for (int n = 1; n <= 32767; ++n) {
        idx += ExpectedRecord({"", "", "", "", 2, 0, (n - 1) * 2, 0, 0, 0, 'V'});
        mbx += std::string("x\0", 2);
    }
    WriteFile(Folder() + "work.idx", idx);
    WriteFile(Folder() + "work.mbx", mbx);
    Append(1, {"a"});
    EXPECT_THROW(Append(5, {"a"}), ERangeError);
    box->SetCurrentMailBoxNumber(1);
    EXPECT_THROW(box->MoveMessage("work"), ERangeError);
    EXPECT_EQ(Idx("work"), idx);
    EXPECT_EQ(Mbx("work"), mbx);
    EXPECT_EQ(Le16(Idx("m0"), 264), 1);

    // A message file one short of the signed 32-bit limit (sparse).
    const std::int32_t big = INT32_MAX - 3;
    WriteFile(Folder() + "m1.idx", WithHeader(std::string(267, '\0'), big, big, big, 0));
    const int fd = ::open((Folder() + "m1.mbx").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(::ftruncate(fd, big), 0);
    ::close(fd);
    EXPECT_THROW(Append(2, {"abc"}), ERangeError); // 6 bytes would pass the limit
    EXPECT_EQ(Le32(Idx("m1"), 244), big);
    EXPECT_EQ(Idx("m1").size(), 267u);
    struct stat st {};
    ::stat((Folder() + "m1.mbx").c_str(), &st);
    EXPECT_EQ(st.st_size, big);
}

TEST_F(MailboxStoreTest, DamagedMailboxesAreReportedWithTheFileName)
{
    const std::string rec = ExpectedRecord({"f", "t", "s", "d", 6, 1, 0, 0, 0, 0, 'U'});
    const std::string good = WithHeader(rec, 6, 0, 6, 1) + rec;
    std::string longFrom = rec;
    longFrom[0] = char(81);
    std::string longSubject = rec;
    longSubject[162] = char(41);
    struct Row {
        const char* name;
        std::string idx;
        std::string mbx;
        std::string file;
    };
    const std::vector<Row> rows = {
        {"index-shorter-than-header-claims", WithHeader(rec, 6, 0, 6, 2) + rec, std::string("abc\r\n\0", 6), "m0.idx"},
        {"index-shorter-than-a-record", std::string(100, '\0'), "", "m0.idx"},
        {"negative-count", WithHeader(rec, 6, 0, 6, -1), std::string("abc\r\n\0", 6), "m0.idx"},
        {"offset-past-message-file",
         WithHeader(rec, 6, 0, 6, 1) + ExpectedRecord({"f", "", "", "", 6, 1, 3, 0, 0, 0, 'U'}),
         std::string("abc\r\n\0", 6), "m0.idx"},
        {"negative-offset", WithHeader(rec, 6, 0, 6, 1) + ExpectedRecord({"f", "", "", "", 6, 1, -1, 0, 0, 0, 'U'}),
         std::string("abc\r\n\0", 6), "m0.idx"},
        {"from-length-above-capacity", WithHeader(rec, 6, 0, 6, 1) + longFrom, std::string("abc\r\n\0", 6), "m0.idx"},
        {"subject-length-above-capacity", WithHeader(rec, 6, 0, 6, 1) + longSubject, std::string("abc\r\n\0", 6),
         "m0.idx"},
        {"message-file-shorter-than-index-claims", good, "abc", "m0.mbx"},
        {"trash-above-size", WithHeader(rec, 6, 7, 6, 1) + rec, std::string("abc\r\n\0", 6), "m0.idx"},
    };
    for (const auto& row : rows) {
        WriteFile(Folder() + "m0.idx", row.idx);
        WriteFile(Folder() + "m0.mbx", row.mbx);
        try {
            box->SetCurrentMailBoxNumber(1);
            box->SetMsg_Number(1);
            box->LoadMessageText();
            ADD_FAILURE() << row.name << ": no error";
        } catch (const EMailboxDamaged& e) {
            EXPECT_NE(std::string(e.what()).find(Folder() + row.file), std::string::npos)
                << row.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << row.name;
        }
        EXPECT_EQ(ReadFile(Folder() + "m0.idx"), row.idx) << row.name;
    }
}

TEST_F(MailboxStoreTest, UnreadCountsSkipTheMailboxesThatHaveNone)
{
    struct Row {
        const char* name;
        std::string stem;
        std::int32_t start;
        bool increment;
        std::int32_t after;
    };
    const std::vector<Row> rows = {
        {"received-increment", "m0", 3, true, 4},
        {"user-mailbox-decrement", "work", 3, false, 2},
        {"decrement-of-zero-stays-zero", "work", 0, false, 0},
        {"sent-never-counted", "m1", -1, true, -1},
        {"trash-never-counted", "m2", -1, true, -1},
        {"pending-never-counted", "m3", -1, false, -1},
        {"compaction-stem-never-counted", "sjgafhge", -1, true, -1},
    };
    for (const auto& row : rows) {
        if (row.start >= 0)
            SetUnread(row.stem, row.start);
        if (row.increment)
            box->IncUnreadCount(row.stem);
        else
            box->DecUnreadCount(row.stem);
        EXPECT_EQ(Unread(row.stem), row.after) << row.name;
    }
    box->IncUnreadCount("fresh");
    EXPECT_EQ(Unread("fresh"), 1);
}

TEST_F(MailboxStoreTest, ViewerRegistryHas256SlotsAndIsToldOfTheStoresEnd)
{
    std::vector<RecordingViewer> viewers(257);
    std::vector<int> order;
    for (int i = 0; i < 256; ++i) {
        viewers[i].onChange = [&order, i] { order.push_back(i); };
        EXPECT_TRUE(viewers[i].Watch(*box, i % 2 ? "work" : "m0"));
    }
    EXPECT_FALSE(viewers[256].Watch(*box, "m0"));
    box->UnregisterViewer(&viewers[10]);
    viewers[10].store = nullptr;
    EXPECT_TRUE(viewers[256].Watch(*box, "m0"));
    Append(5, {"a"});
    EXPECT_EQ(viewers[1].calls, (Calls{{mcMessageAdded, 1}}));
    EXPECT_TRUE(viewers[0].calls.empty());
    EXPECT_TRUE(viewers[256].calls.empty());
    order.clear();
    box.reset();
    ASSERT_EQ(order.size(), 255u);
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), 255);
    EXPECT_EQ(viewers[256].calls, (Calls{{mcStoreDestroyed, 0}}));
    EXPECT_EQ(viewers[10].calls.size(), 0u);
}

TEST_F(MailboxStoreTest, ViewerStemsAreCutToEightCharacters)
{
    box->SetMailBoxes(
        {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "abcdefgh=Long"});
    box->CreateMailBoxFiles("abcdefgh");
    RecordingViewer v;
    v.Watch(*box, "abcdefghij");
    Append(5, {"a"});
    EXPECT_EQ(v.calls, (Calls{{mcMessageAdded, 1}}));
}

TEST_F(MailboxStoreTest, AViewerMaySelectFromInsideItsNotification)
{
    Append(1, {"a"});
    Append(1, {"b"});
    RecordingViewer v;
    v.Watch(*box, "m0");
    v.onChange = [&] { box->SetCurrentMailBoxNumber(5); };
    box->SetCurrentMailBoxNumber(1);
    box->MoveMessage("work");
    EXPECT_EQ(Le16(Idx("m0"), 264), 1);
    EXPECT_EQ(Le16(Idx("work"), 264), 1);
    EXPECT_EQ(box->CurrentMailBoxName(), "work");
}

TEST_F(MailboxStoreTest, SettingTheFolderCreatesOnlyMissingPairs)
{
    Append(1, {"keep"});
    const std::string idx = Idx("m0");
    ::unlink((Folder() + "work.mbx").c_str());
    ::unlink((Folder() + "work.idx").c_str());
    TNMailBox other;
    other.SetMailBoxes(box->MailBoxes());
    other.SetMailBoxDirectory(ProgramDir() + "mailbox"); // no final "/"
    EXPECT_EQ(other.MailBoxDirectory(), Folder());
    EXPECT_EQ(other.IniFile(), BuildSettingsKey());
    EXPECT_EQ(Idx("m0"), idx);
    EXPECT_EQ(Idx("work"), std::string(267, '\0'));
    other.SetMailBoxDirectory("");
    EXPECT_EQ(other.MailBoxDirectory(), Folder());
}
} // namespace
