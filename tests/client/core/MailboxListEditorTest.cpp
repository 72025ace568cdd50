// The mailbox list's changes without a window: the files, the two lists, the
// counter and the settings move together or not at all.
#include "client/core/MailboxListEditor.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "support/ScratchEnvironment.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Each test starts from empty global settings and an empty mailbox list. LoadSettings then yields
// the four standard mailboxes, and box is pointed at the same settings, list and folder.
class MailboxListEditorTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        Settings = TSettingsVariables{};
        MailboxList.clear();
        LoadSettings(); // a first start: the four standard mailboxes
        box.SetIniFile(BuildSettingsKey());
        box.SetMailBoxes(MailboxList);
        box.SetMailBoxDirectory(Folder());
    }

    std::string Folder() const { return ProgramDir() + "mailbox/"; }
    static TWinRegistry Registry() { return TWinRegistry(BuildSettingsKey()); }
    // Reads the saved "Mailboxes" section back as "stem=Title" lines, for comparison with the
    // in-memory list.
    static Strings SavedMailboxes()
    {
        Strings lines;
        Registry().ReadSectionValues("Mailboxes", lines);
        return lines;
    }
    void Append(int n, char flag = 'U')
    {
        box.SetCurrentMailBoxNumber(n);
        box.Msg_Text = {"Subject: s", "", "body"};
        box.Msg_Subject = "s";
        box.Msg_Flag = flag;
        box.AppendMessage();
    }

    // The program's list and counter, saved with the settings.
    static MailboxListEditor ProgramEditor(TNMailBox& b)
    {
        // The editor changes the program's global list and LastMailbox, which the tests read back
        // after each call. SaveSettings is its way to persist them.
        return MailboxListEditor(b, {MailboxList, Settings.Mailbox.LastMailbox, [] { SaveSettings(); }});
    }

    TNMailBox box;
    // box is declared before editor, so it is already built when the editor is made from it.
    MailboxListEditor editor = ProgramEditor(box);
};

// LastMailbox is the zero-based index of the last entry: 3 for these four.
const Strings kStandard = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"};

} // namespace

TEST_F(MailboxListEditorTest, AddMakesThePairThenListsAndSavesIt)
{
    // An empty string means success; a refusal returns the message to show.
    EXPECT_EQ(editor.Add("work", "Work mail"), "");
    Strings expected = kStandard;
    expected.push_back("work=Work mail");
    EXPECT_EQ(MailboxList, expected);
    EXPECT_EQ(box.MailBoxes(), expected);
    // The new fifth entry has index 4.
    EXPECT_EQ(Settings.Mailbox.LastMailbox, 4);
    EXPECT_EQ(SavedMailboxes(), expected);
    EXPECT_EQ(Registry().ReadInteger("Mailbox", "LastMailbox", -1), 4);
    EXPECT_EQ(ReadFile(Folder() + "work.mbx"), "");
    // A new mailbox gets an empty message file and a 267-byte all-zero index.
    EXPECT_EQ(ReadFile(Folder() + "work.idx"), std::string(267, '\0'));
    box.SetCurrentMailBoxNumber(5);
    // The new mailbox is number 5, one more than its row.
    EXPECT_EQ(box.CurrentMailBoxMessages(), 0);
}

TEST_F(MailboxListEditorTest, RefusedStemsChangeNothing)
{
    ASSERT_EQ(editor.Add("work", "Work"), "");
    WriteFile(Folder() + "onlymbx.mbx", "");
    WriteFile(Folder() + "onlyidx.idx", std::string(267, '\0'));
    // The whole settings file is kept, so each refusal can be shown to have written nothing.
    const std::string before = ReadFile(RegistryPath());
    const Strings lines = MailboxList;
    // Refusals are compared without regard to case: "WORK" clashes with "work", and "M0" with
    // "m0". A stray .mbx or .idx file alone also blocks its stem. The names the store keeps for
    // its own files are refused in any case, as is anything that is not a stem.
    const struct {
        const char* name;
        std::string stem, title, message;
    } rows[] = {
        {"no-stem", "", "T", "You must fill in both the file name and description fields."},
        {"no-title", "new", "", "You must fill in both the file name and description fields."},
        {"scratch-index", "temp", "T", ""},
        {"scratch-index-upper", "TEMP", "T", ""},
        {"compaction-pair-mixed", "SjgAfhge", "T", ""},
        {"conversion-pair-upper", "RENDXMBX", "T", ""},
        {"case-of-a-user-mailbox", "WORK", "T", "A file with the name WORK already exists"},
        {"case-of-a-standard-mailbox", "M0", "T", "A file with the name M0 already exists"},
        {"message-file-there", "onlymbx", "T", "A file with the name onlymbx already exists"},
        {"index-file-there", "onlyidx", "T", "A file with the name onlyidx already exists"},
        {"not-a-stem", "a.b", "T", ""},
    };
    for (const auto& row : rows) {
        const std::string said = editor.Add(row.stem, row.title);
        EXPECT_NE(said, "") << row.name;
        // Rows with an empty message only require some refusal; its wording is not checked.
        if (!row.message.empty()) {
            EXPECT_EQ(said, row.message) << row.name;
        }
        EXPECT_EQ(MailboxList, lines) << row.name;
        EXPECT_EQ(box.MailBoxes(), lines) << row.name;
        EXPECT_EQ(Settings.Mailbox.LastMailbox, 4) << row.name;
        EXPECT_EQ(ReadFile(RegistryPath()), before) << row.name;
    }
    // A refused stem leaves no file behind, and the stray single files of "onlymbx" and "onlyidx"
    // did not get their partners.
    for (const char* left : {"temp.mbx", "TEMP.mbx", "TEMP.idx", "RENDXMBX.mbx", "onlymbx.idx", "onlyidx.mbx"})
        EXPECT_FALSE(Exists(Folder() + left)) << left;
}

TEST_F(MailboxListEditorTest, AFailedSaveLeavesNoHalfMadeMailbox)
{
    // The settings file cannot be rewritten once a folder stands in its place.
    std::filesystem::remove(RegistryPath());
    std::filesystem::create_directory(RegistryPath());
    // Add throws because the save fails. The list, the box's list and the counter all stay at the
    // four standard mailboxes, and the new pair's files are gone.
    EXPECT_ANY_THROW(editor.Add("work", "Work"));
    EXPECT_EQ(MailboxList, kStandard);
    EXPECT_EQ(box.MailBoxes(), kStandard);
    EXPECT_EQ(Settings.Mailbox.LastMailbox, 3);
    EXPECT_FALSE(Exists(Folder() + "work.mbx"));
    EXPECT_FALSE(Exists(Folder() + "work.idx"));
}

TEST_F(MailboxListEditorTest, APairThatCannotBeMadeIsNotListed)
{
    // The index is written through the scratch index, which a folder blocks.
    std::filesystem::create_directory(Folder() + "temp.idx");
    const std::string before = ReadFile(RegistryPath());
    // Making the pair fails, so nothing is listed and the settings file is byte for byte what it
    // was.
    EXPECT_ANY_THROW(editor.Add("work", "Work"));
    EXPECT_EQ(MailboxList, kStandard);
    EXPECT_EQ(box.MailBoxes(), kStandard);
    EXPECT_EQ(Settings.Mailbox.LastMailbox, 3);
    EXPECT_EQ(ReadFile(RegistryPath()), before);
    EXPECT_FALSE(Exists(Folder() + "work.mbx"));
    EXPECT_FALSE(Exists(Folder() + "work.idx"));
}

TEST_F(MailboxListEditorTest, RetitleKeepsTheStemAndTheCaseOfTheTitle)
{
    // Retitle takes a zero-based row; here row 0 is mailbox 1. The stem is kept and the title is
    // saved with its case.
    EXPECT_EQ(editor.Retitle(0, "Inbox OF Ann"), "");
    EXPECT_EQ(MailboxList[0], "m0=Inbox OF Ann");
    EXPECT_EQ(box.MailBoxTitle(1), "Inbox OF Ann");
    EXPECT_EQ(Registry().ReadString("Mailboxes", "m0", ""), "Inbox OF Ann");
    // An empty title is refused with the message shown.
    EXPECT_EQ(editor.Retitle(0, ""), "You must fill in the description field.");
    // A negative row returns an empty string and is not refused.
    EXPECT_EQ(editor.Retitle(-1, "x"), "");
    // What the next settings dialog reads back is the list as the manager left it.
    MailboxList.clear();
    // Reloading from the saved settings proves the title was written, not only changed in memory.
    LoadSettings();
    EXPECT_EQ(MailboxList[0], "m0=Inbox OF Ann");
}

TEST_F(MailboxListEditorTest, RemoveTakesItsFilesAndCountKeepsItsFilterListAndRenumbersTheLaterOnes)
{
    // a, b and c get rows 4, 5, 6, which are mailboxes 5, 6, 7.
    ASSERT_EQ(editor.Add("a", "A"), "");
    ASSERT_EQ(editor.Add("b", "B"), "");
    ASSERT_EQ(editor.Add("c", "C"), "");
    Append(7);
    box.IncUnreadCount("b");
    WriteFile(Folder() + "b.fil", "spam\r\n");
    // Row 5 is "b". Its removal renumbers "c" from mailbox 7 to 6, and the counter drops from 6 to
    // 5.
    EXPECT_EQ(editor.Remove(5), ""); // b, mailbox 6
    EXPECT_EQ(MailboxList, (Strings{kStandard[0], kStandard[1], kStandard[2], kStandard[3], "a=A", "c=C"}));
    EXPECT_EQ(box.MailBoxes(), MailboxList);
    EXPECT_EQ(SavedMailboxes(), MailboxList);
    EXPECT_EQ(Settings.Mailbox.LastMailbox, 5);
    EXPECT_EQ(Registry().ReadInteger("Mailbox", "LastMailbox", -1), 5);
    for (const char* gone : {"b.mbx", "b.idx"})
        EXPECT_FALSE(Exists(Folder() + gone)) << gone;
    // The filter file is the one file of the stem that a removal keeps.
    EXPECT_EQ(ReadFile(Folder() + "b.fil"), "spam\r\n");
    // The unread count key of "b" is removed, not set to zero.
    EXPECT_EQ(Registry().ReadInteger("UnreadMessages", "b", -1), -1);
    // The next settings dialog reads the list back as it is now.
    const Strings left = MailboxList;
    MailboxList.clear();
    LoadSettings();
    EXPECT_EQ(MailboxList, left);
    EXPECT_EQ(Settings.Mailbox.LastMailbox, 5);
    box.SetCurrentMailBoxNumber(6);
    EXPECT_EQ(box.CurrentMailBoxName(), "c");
    // The message appended to "c" as mailbox 7 is now found as mailbox 6.
    EXPECT_EQ(box.CurrentMailBoxMessages(), 1);
    // A new mailbox of the old stem starts empty and with no count, but with the old filter list.
    ASSERT_EQ(editor.Add("b", "B again"), "");
    EXPECT_EQ(ReadFile(Folder() + "b.fil"), "spam\r\n");
    // Row 6 is the new "b". It has no unread count, so it draws as read.
    EXPECT_EQ(MailboxListEditor::RowIcon(box, 6), "MAIL_READ");
}

TEST_F(MailboxListEditorTest, ARemovalKilledAtItsSaveLeavesTheMailboxListedAndItsStemFree)
{
    ASSERT_EQ(editor.Add("b", "B"), "");
    Append(5);
    // Held settings stop the removal at its save.
    const int lock = ::open((RegistryPath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // The child runs the removal and exits. Any exception is swallowed, since only its effect on
    // the files matters.
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            editor.Remove(4);
        } catch (...) {
        }
        ::_exit(0);
    }
    // No unlisted pair can be left by a kill once the list is saved: the files are gone before.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every millisecond, for up to 20 seconds, until both of b's files are gone while the
    // child is still stuck at the save.
    while ((Exists(Folder() + "b.idx") || Exists(Folder() + "b.mbx")) && std::chrono::steady_clock::now() < giveUp)
        ::usleep(1000);
    EXPECT_FALSE(Exists(Folder() + "b.idx"));
    EXPECT_FALSE(Exists(Folder() + "b.mbx"));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(lock);

    // The next start still lists it, with an empty pair, and a second removal frees the stem.
    Settings = TSettingsVariables{};
    MailboxList.clear();
    LoadSettings();
    // The save never finished, so the reloaded list still ends with "b=B".
    ASSERT_EQ(MailboxList.back(), "b=B");
    TNMailBox next;
    next.SetIniFile(BuildSettingsKey());
    next.SetMailBoxes(MailboxList);
    next.SetMailBoxDirectory(Folder());
    next.SetCurrentMailBoxNumber(5);
    // The listed mailbox has lost its files and reads as empty.
    EXPECT_EQ(next.CurrentMailBoxMessages(), 0);
    MailboxListEditor again = ProgramEditor(next);
    // Removing it again succeeds with its files already gone, and its stem can then be added
    // again.
    EXPECT_EQ(again.Remove(4), "");
    EXPECT_EQ(again.Add("b", "B again"), "");
}

TEST_F(MailboxListEditorTest, ARemovalWhoseSaveFailsLeavesTheMailboxListedAndEmpty)
{
    ASSERT_EQ(editor.Add("b", "B"), "");
    Append(5);
    const Strings lines = MailboxList;
    // The settings file cannot be rewritten once a folder stands in its place.
    std::filesystem::remove(RegistryPath());
    std::filesystem::create_directory(RegistryPath());
    // Remove throws at the save. The list and counter still hold "b", but its messages are already
    // gone.
    EXPECT_ANY_THROW(editor.Remove(4));
    EXPECT_EQ(MailboxList, lines);
    EXPECT_EQ(box.MailBoxes(), lines);
    EXPECT_EQ(Settings.Mailbox.LastMailbox, 4);
    box.SetCurrentMailBoxNumber(5);
    EXPECT_EQ(box.CurrentMailBoxMessages(), 0);
}

TEST_F(MailboxListEditorTest, ThePrimaryMailboxesStay)
{
    // Rows 0 to 3 are the standard mailboxes, and every one is refused.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(editor.Remove(row), "You cannot delete the primary mailboxes.") << row;
    EXPECT_EQ(MailboxList, kStandard);
    // The refusal also left the standard mailboxes' files in place.
    EXPECT_TRUE(Exists(Folder() + "m3.idx"));
}

TEST_F(MailboxListEditorTest, RowIconsComeFromHeadersAndCountsWithoutSelecting)
{
    ASSERT_EQ(editor.Add("work", "Work"), "");
    // With no messages, mailbox 1 and user mailboxes draw as read, trash draws as empty trash, and
    // sent and pending have no icon.
    const Strings empty = {"MAIL_READ", "", "MAIL_NOTRASH", "", "MAIL_READ"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(MailboxListEditor::RowIcon(box, row), empty[std::size_t(row)]) << row;
    for (int n = 1; n <= 5; ++n)
        Append(n);
    // Unread counts for "m0" and "work" turn their rows to unread. The other rows show their kind
    // once they hold a message.
    box.IncUnreadCount("m0");
    box.IncUnreadCount("work");
    box.SetCurrentMailBoxNumber(5);
    box.SetMsg_Number(1);
    const Strings full = {"MAIL_UNREAD", "MAIL_SENT", "MAIL_TRASH", "MAIL_QUEUED", "MAIL_UNREAD"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(MailboxListEditor::RowIcon(box, row), full[std::size_t(row)]) << row;
    // RowIcon reads headers and counts without changing the selected mailbox or message.
    EXPECT_EQ(box.CurrentMailBoxNumber(), 5) << "drawing selects no mailbox";
    EXPECT_EQ(box.Msg_Number(), 1);
    // A mailbox that cannot be read is drawn as an empty one.
    WriteFile(Folder() + "m2.idx", "short");
    // A five-byte index cannot be read, and the row draws as an empty trash.
    EXPECT_EQ(MailboxListEditor::RowIcon(box, 2), "MAIL_NOTRASH");
}

TEST_F(MailboxListEditorTest, StemTextKeepsOnlyWhatAStemMayHold)
{
    // Only ASCII letters, digits, "-" and "_" are kept, and the result has at most 8 characters.
    // For example, "../etc" keeps "etc", the bytes of "é" are dropped from "été" leaving "t", and
    // "abcdefghij" keeps "abcdefgh".
    const struct {
        const char* typed;
        const char* kept;
    } rows[] = {
        {"work", "work"},  {"my box.1", "mybox1"},     {"a-b_C9", "a-b_C9"},
        {"../etc", "etc"}, {"abcdefghij", "abcdefgh"}, {"\xc3\xa9t\xc3\xa9", "t"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MailboxListEditor::StemText(row.typed), row.kept) << row.typed;
}
