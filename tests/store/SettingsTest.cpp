/*
 * Exercises loading and saving of the program settings, which live in globals (`Settings`,
 * `MailboxList`, `SettingsLoaded`) and reach the settings file through `TWinRegistry` under a key
 * built from the program folder. `LoadSettings` fills the globals from the file, writing defaults
 * and the standard mailboxes on a first run and merging stored mailboxes into the list already
 * held. `SaveSettings` writes them back, but only after a load has completed, so a close before
 * start-up or after a failed read leaves the file as it was. Problems with single values go to the
 * `SettingsProblem` callback, which the fixture collects in `reports`.
 */
#include "platform/AppError.h"
#include "platform/ProgramFolder.h"
#include "store/Settings.h"
#include "store/TWinRegistry.h"
#include "support/ScratchEnvironment.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

// The four mailboxes a first run creates, in the name=title form of `MailboxList`.
const std::vector<std::string> kStandard = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can",
                                            "m3=Pending Messages"};

class SettingsTest : public ScratchEnvironment {
protected:
    // The settings globals outlive a test, so each test starts from defaults, an empty list and no
    // completed load.
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        Settings = TSettingsVariables{};
        MailboxList.clear();
        SettingsLoaded = false;
        reports.clear();
        SettingsProblem = [this](const std::string& text) { reports.push_back(text); };
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it is cleared before the scratch environment is
        // torn down.
        SettingsProblem = nullptr;
        ScratchEnvironment::TearDown();
    }
    std::vector<std::string> reports;
    static TWinRegistry Store() { return TWinRegistry(BuildSettingsKey()); }
};

} // namespace

TEST_F(SettingsTest, KeyHoldsTheProgramFolderAsOneComponent)
{
    // The folder, slashes included, appears unchanged as one key component ahead of the file name.
    EXPECT_EQ(BuildSettingsKey("/home/ann/.local/share/zvkmail/"),
              "Software\\Zelvik\\Zelvik Mail\\/home/ann/.local/share/zvkmail/zvkmail.ini");
}

TEST_F(SettingsTest, FirstRunStoresDefaultsAndTheStandardMailboxes)
{
    LoadSettings();
    EXPECT_EQ(MailboxList, kStandard);
    EXPECT_EQ(Settings.Mailbox.LastMailbox, 3);
    EXPECT_TRUE(Settings.Options.DeleteFromHost);
    EXPECT_EQ(Settings.AdvOptions.Waste, 25);
    EXPECT_EQ(Settings.User.TimeZone, "+0000");
    // Accounts are stored with names counted from 1, so `MultiPOP[2]` reads "Port3" and "Port5"
    // belongs to `MultiPOP[4]`.
    EXPECT_EQ(Settings.MultiPOP[2].Port, 110);

    TWinRegistry reg(BuildSettingsKey());
    struct Stored {
        const char* section;
        const char* name;
        std::int32_t value;
    };
    const Stored numbers[] = {
        {"Mailbox", "LastMailbox", 3},
        {"SMTP", "Port", 25},
        {"POP3", "Port", 110},
        {"Options", "DeleteFromHost", 1},
        {"Options", "AutoCheckMinutes", 30},
        {"AdvOptions", "Waste", 25},
        {"AdvOptions", "EmptyTrashOnExit", 1},
        {"AdvOptions", "UseFilters", 0},
        {"MultiPOP", "Port5", 110},
        {"MultiPOP", "DeleteFromHost1", 1},
    };
    // A default of -99 shows that each value was actually written on the first run.
    for (const auto& s : numbers)
        EXPECT_EQ(reg.ReadInteger(s.section, s.name, -99), s.value) << s.section << "/" << s.name;
    std::vector<std::string> names;
    reg.ReadSection("Mailboxes", names);
    EXPECT_EQ(names, (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
}

TEST_F(SettingsTest, FirstRunKeepsUserMailboxesAlreadyStored)
{
    Store().WriteString("Mailboxes", "work", "Work");
    LoadSettings();
    std::vector<std::string> expected = kStandard;
    expected.push_back("work=Work");
    EXPECT_EQ(MailboxList, expected);
    // `LastMailbox` becomes 4 here, one less than the five mailboxes listed.
    EXPECT_EQ(Settings.Mailbox.LastMailbox, 4);
    MailboxList.clear();
    // A second load merges the stored mailboxes into an empty list without duplicating them.
    LoadSettings();
    EXPECT_EQ(MailboxList, expected);
}

TEST_F(SettingsTest, LoadingTwiceKeepsOneLinePerMailbox)
{
    LoadSettings();
    LoadSettings();
    EXPECT_EQ(MailboxList, kStandard);
}

TEST_F(SettingsTest, SavedListOrderIsTheNextLoadsOrder)
{
    LoadSettings();
    MailboxList = {"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "b=Bee", "a=Ay"};
    SaveSettings();
    // A save writes the list's current order and drops entries no longer listed, so "b" is gone
    // and m1 comes first on reload.
    MailboxList.erase(MailboxList.begin() + 4); // remove "b"
    std::swap(MailboxList[0], MailboxList[1]);
    SaveSettings();
    MailboxList.clear();
    LoadSettings();
    EXPECT_EQ(MailboxList, (std::vector<std::string>{"m1=Messages Sent", "m0=Messages Received", "m2=Trash Can",
                                                     "m3=Pending Messages", "a=Ay"}));
}

TEST_F(SettingsTest, MergeKeepsPlacesAndDropsEmptyTitles)
{
    LoadSettings();
    auto reg = Store();
    // Stored names are matched regardless of case, so "M1" retitles m1 in its place. The empty
    // title drops m2, the in-memory "gone" is kept, and the newly stored "new" is appended.
    reg.WriteString("Mailboxes", "M1", "Sent Items"); // another spelling names the same stem
    reg.WriteString("Mailboxes", "m2", "");
    reg.WriteString("Mailboxes", "new", "New");
    MailboxList.push_back("gone=Not stored");
    LoadSettings();
    EXPECT_EQ(MailboxList, (std::vector<std::string>{"m0=Messages Received", "m1=Sent Items", "m3=Pending Messages",
                                                     "gone=Not stored", "new=New"}));
}

TEST_F(SettingsTest, AccountPortZeroOrMissingReadsAs110)
{
    LoadSettings();
    // A stored port of 0 reads as 110, just as a missing one does.
    Store().WriteInteger("MultiPOP", "Port3", 0);
    LoadSettings();
    EXPECT_EQ(Settings.MultiPOP[2].Port, 110);
}

TEST_F(SettingsTest, ValuesSurviveSaveAndLoad)
{
    LoadSettings();
    // Quotes and UTF-8 bytes in a text must come back exactly.
    Settings.User.Name = "Ann \"Lee\" \xC5\xBD";
    Settings.SMTP.Port = 2525;
    Settings.Options.Browser = "/usr/bin/firefox";
    // A waste of 0 survives the round trip and is not replaced by the default 25.
    Settings.AdvOptions.Waste = 0;
    Settings.MultiPOP[4].Use = true;
    Settings.MultiPOP[4].Server = "pop.example.org";
    SaveSettings();
    Settings = TSettingsVariables{};
    LoadSettings();
    EXPECT_EQ(Settings.User.Name, "Ann \"Lee\" \xC5\xBD");
    EXPECT_EQ(Settings.SMTP.Port, 2525);
    EXPECT_EQ(Settings.Options.Browser, "/usr/bin/firefox");
    EXPECT_EQ(Settings.AdvOptions.Waste, 0);
    EXPECT_TRUE(Settings.MultiPOP[4].Use);
    EXPECT_EQ(Settings.MultiPOP[4].Server, "pop.example.org");
}

TEST_F(SettingsTest, BooleansReadAnyNonZeroAsTrue)
{
    Store().WriteInteger("Options", "FullHeaders", 2);
    // Section and value names are matched regardless of case, and 2 reads as true.
    EXPECT_TRUE(Store().ReadBool("options", "FULLHEADERS", false));
}

TEST_F(SettingsTest, AValueOfTheWrongKindIsReportedOnceAndReadAsItsDefault)
{
    const std::string key = "[HKEY_CURRENT_USER\\" + BuildSettingsKey();
    const std::string text = "REGEDIT4\r\n\r\n" + key + "\\User]\r\n\"Name\"=\"Ann\"\r\n\"ID\"=\"ann\"\r\n\r\n" + key +
                             "\\POP3]\r\n\"Server\"=\"pop.example.org\"\r\n\"Port\"=\"995\"\r\n\r\n" + key +
                             "\\Mailbox]\r\n\"LastMailbox\"=dword:00000004\r\n\r\n" + key +
                             "\\Mailboxes]\r\n\"m0\"=\"Messages Received\"\r\n\"m1\"=\"Messages Sent\"\r\n"
                             "\"m2\"=\"Trash Can\"\r\n\"m3\"=\"Pending Messages\"\r\n\"work\"=\"Work\"\r\n\r\n" +
                             key + "\\Options]\r\n\"AutoCheckMinutes\"=\"ten\"\r\n";
    WriteFile(RegistryPath(), text);
    LoadSettings();
    EXPECT_TRUE(SettingsLoaded);
    // Both bad values are named in a single report, each with its file line and section.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Settings file " + RegistryPath() + ", line 9: the value \"Port\" of section POP3"),
              std::string::npos)
        << reports[0];
    EXPECT_NE(reports[0].find("line 22: the value \"AutoCheckMinutes\" of section Options"), std::string::npos)
        << reports[0];
    // Read as their defaults; everything else is kept.
    EXPECT_EQ(Settings.POP3.Port, 110);
    EXPECT_EQ(Settings.Options.AutoCheckMinutes, 30);
    EXPECT_EQ(Settings.User.Name, "Ann");
    EXPECT_EQ(Settings.POP3.Server, "pop.example.org");
    EXPECT_EQ(MailboxList.back(), "work=Work");

    // The exit leaves the hand-edited values as they stand, and writes what changed.
    Settings.User.Name = "Ann Lee";
    SaveSettings();
    // Values that were never read successfully are not overwritten by their defaults on save, so
    // the hand-edited text stays.
    EXPECT_EQ(Store().ReadString("POP3", "Port", ""), "995");
    EXPECT_EQ(Store().ReadString("Options", "AutoCheckMinutes", ""), "ten");
    EXPECT_EQ(Store().ReadString("User", "Name", ""), "Ann Lee");
    EXPECT_EQ(Store().ReadString("Mailboxes", "work", ""), "Work");

    // Reported once: the settings dialogs load again without a second report.
    LoadSettings();
    EXPECT_EQ(reports.size(), 1u);
    // A value set in a dialog replaces the one that could not be read.
    Settings.POP3.Port = 1110;
    SaveSettings();
    // Once the value has been set explicitly, the save writes it as a number.
    EXPECT_EQ(Store().ReadInteger("POP3", "Port", 0), 1110);
}

TEST_F(SettingsTest, AMailboxStoredAsANumberStaysListedAndIsLeftAsItStands)
{
    const std::string key = "[HKEY_CURRENT_USER\\" + BuildSettingsKey();
    const std::string text = "REGEDIT4\r\n\r\n" + key + "\\Mailbox]\r\n\"LastMailbox\"=dword:00000005\r\n\r\n" + key +
                             "\\Mailboxes]\r\n\"m0\"=\"Messages Received\"\r\n\"m1\"=\"Messages Sent\"\r\n"
                             "\"m2\"=\"Trash Can\"\r\n\"m3\"=\"Pending Messages\"\r\n\"work\"=dword:00000007\r\n"
                             "\"arch\"=\"Archive\"\r\n";
    WriteFile(RegistryPath(), text);
    std::vector<std::string> expected = kStandard;
    // The number is listed as its decimal text in the mailbox's place.
    expected.push_back("work=7");
    expected.push_back("arch=Archive");
    LoadSettings();
    EXPECT_EQ(MailboxList, expected);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("line 11: the value \"work\" of section Mailboxes"), std::string::npos) << reports[0];

    // Saved and read back in its place, the value as the user left it.
    SaveSettings();
    // Saving leaves the stored value as a number rather than turning it into text.
    EXPECT_EQ(Store().ReadInteger("Mailboxes", "work", 0), 7);
    MailboxList.clear();
    LoadSettings();
    EXPECT_EQ(MailboxList, expected);
    // A new title is a text like any other.
    MailboxList[4] = "work=Work";
    SaveSettings();
    MailboxList.clear();
    LoadSettings();
    EXPECT_EQ(MailboxList[4], "work=Work");
    EXPECT_EQ(Store().ReadString("Mailboxes", "work", ""), "Work");
}

TEST_F(SettingsTest, NothingIsWrittenBeforeTheSettingsWereReadCompletely)
{
    Store().WriteString("User", "Name", "Ann");
    Store().WriteString("POP3", "Password", "stored");
    const std::string before = ReadFile(RegistryPath());
    // `SettingsLoaded` is still false, so the save writes nothing.
    SaveSettings(); // a close before the start-up read anything
    EXPECT_EQ(ReadFile(RegistryPath()), before);

    // An unreadable value line appended to the file makes the next load throw.
    const std::string broken = before + "\"x\"=oops\r\n";
    WriteFile(RegistryPath(), broken);
    EXPECT_THROW(LoadSettings(), ERegistryError);
    EXPECT_FALSE(SettingsLoaded);
    SaveSettings(); // after a read that failed
    EXPECT_EQ(ReadFile(RegistryPath()), broken);
}

TEST_F(SettingsTest, EveryProgramFolderHasASettingsTreeOfItsOwn)
{
    struct Case {
        const char* name;
        const char* folder;
    };
    // Folder names with brackets, quotes or equals signs, or differing only in case, must each map
    // to a separate tree. This holds even though section and value names ignore case.
    const Case cases[] = {
        {"brackets", "Mail [old]/"},         {"closing-bracket-last", "mail]/"},
        {"opening-bracket-first", "[mail/"}, {"same-letters-other-case", "MAIL [OLD]/"},
        {"quote-and-equals", "a\"b=c/"},
    };
    for (const auto& c : cases) {
        ::setenv("ZVK_PROGRAM_DIR", (Dir() + c.folder).c_str(), 1);
        Settings = TSettingsVariables{};
        MailboxList.clear();
        LoadSettings();
        // An empty name on the first pass shows that no earlier folder's save reached this tree.
        EXPECT_EQ(Settings.User.Name, "") << c.name << ": shares a tree with another folder";
        Settings.User.Name = c.name;
        SaveSettings();
    }
    for (const auto& c : cases) {
        ::setenv("ZVK_PROGRAM_DIR", (Dir() + c.folder).c_str(), 1);
        Settings = TSettingsVariables{};
        MailboxList.clear();
        LoadSettings();
        EXPECT_EQ(Settings.User.Name, c.name) << c.name;
        EXPECT_EQ(MailboxList, kStandard) << c.name;
    }
    // No settings problem was reported for any of the folders.
    EXPECT_TRUE(reports.empty());
}

TEST_F(SettingsTest, ABrokenSettingsFileIsNotReplacedByDefaults)
{
    // The file is cut short by a malformed value, so the load throws and must not write defaults
    // over it.
    const std::string broken = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"x\"=oops\r\n";
    WriteFile(RegistryPath(), broken);
    EXPECT_THROW(LoadSettings(), ERegistryError);
    EXPECT_EQ(ReadFile(RegistryPath()), broken);
}

TEST_F(SettingsTest, UserTextCannotAddSectionsOrLines)
{
    LoadSettings();
    // Line breaks and a section header inside a title or a value name must stay in the value, not
    // start new lines of the file.
    MailboxList.push_back("evil=Title\r\n[HKEY_CURRENT_USER\\Injected]\r\n\"a\"=\"b\"");
    SaveSettings();
    Store().WriteString("Positions", "Box]\n[HKEY_CURRENT_USER\\Other]", "0 1 2 3 4");
    MailboxList.clear();
    LoadSettings();
    EXPECT_EQ(MailboxList.back(), "evil=Title\r\n[HKEY_CURRENT_USER\\Injected]\r\n\"a\"=\"b\"");
    const std::string text = ReadFile(RegistryPath());
    // No injected section header appears at the start of a line in the saved file.
    EXPECT_EQ(text.find("\n[HKEY_CURRENT_USER\\Injected]"), std::string::npos);
    EXPECT_EQ(text.find("\n[HKEY_CURRENT_USER\\Other]"), std::string::npos);
}

TEST_F(SettingsTest, EveryPasswordRoundTripsThroughTheFile)
{
    LoadSettings();
    std::vector<std::string> passwords = {"", "secret", "p\xC3\xA4ss"};
    std::string all;
    // Every byte value from 0 to 254, then 255 down to 1, checks that no byte is lost or changed
    // on the way through the file.
    for (int b = 0; b < 255; ++b)
        all += static_cast<char>(b);
    passwords.push_back(all);
    std::string high;
    for (int b = 255; b >= 1; --b)
        high += static_cast<char>(b);
    passwords.push_back(high);
    for (const auto& pw : passwords) {
        Settings.POP3.Password = pw;
        Settings.MultiPOP[0].Password = pw;
        SaveSettings();
        Settings.POP3.Password.clear();
        Settings.MultiPOP[0].Password.clear();
        LoadSettings();
        EXPECT_EQ(Settings.POP3.Password, pw);
        EXPECT_EQ(Settings.MultiPOP[0].Password, pw);
    }
}

TEST_F(SettingsTest, StoredPasswordFormAndItsKey)
{
    const std::string key = PasswordKey();
    // `PasswordKey` returns 17 bytes in this environment.
    ASSERT_EQ(key.size(), 17u);
    // A byte that makes clear + key + 8 equal 256 is stored as NUL.
    const std::string clear(1, static_cast<char>(256 - 8 - static_cast<unsigned char>(key[0])));
    std::string stored;
    ScramblePassword(clear, stored);
    EXPECT_EQ(stored, std::string(1, '\0'));

    ::setenv("ZVK_PASSWORD_KEY", "abc", 1);
    ScramblePassword("A", stored);
    // With the key set to "abc" by the environment, "A" is stored as 'A' + 'a' + 1.
    EXPECT_EQ(stored, std::string(1, static_cast<char>('A' + 'a' + 1)));
    ::unsetenv("ZVK_PASSWORD_KEY");

    ScramblePassword(std::string(300, 'x'), stored);
    // Longer passwords are cut to 255 stored bytes.
    EXPECT_EQ(stored.size(), 255u);
}

TEST_F(SettingsTest, PasswordsAreNeverInTheFileInClearAndTheFileIsPrivate)
{
    LoadSettings();
    Settings.POP3.Password = "hunter2-secret";
    SaveSettings();
    EXPECT_EQ(ReadFile(RegistryPath()).find("hunter2"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(RegistryPath().c_str(), &st), 0);
    // The file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, StoreOperations)
{
    auto reg = Store();
    std::vector<std::string> list = {"keep"};
    // Reading a missing section leaves the list as it was instead of clearing it.
    reg.ReadSection("Missing", list);
    EXPECT_EQ(list, std::vector<std::string>{"keep"});
    EXPECT_EQ(reg.ReadString("Missing", "x", "def"), "def");
    reg.WriteString("MailBox", "A", "1");
    reg.WriteInteger("MAILBOX", "B", -5);
    EXPECT_EQ(reg.ReadString("mailbox", "a", ""), "1");
    EXPECT_EQ(reg.ReadInteger("Mailbox", "b", 0), -5);
    reg.ReadSection("Mailbox", list);
    EXPECT_EQ(list, (std::vector<std::string>{"A", "B"}));
    // Erasing ignores case as well and removes every value of the section.
    reg.EraseSection("mailBOX");
    EXPECT_EQ(reg.ReadInteger("Mailbox", "B", 7), 7);
}

TEST_F(SettingsTest, BatchedWritesLandTogetherAndKeepOthersWrites)
{
    TWinRegistry a(BuildSettingsKey());
    TWinRegistry b(BuildSettingsKey());
    a.BeginUpdate();
    a.WriteString("S", "one", "1");
    EXPECT_EQ(a.ReadString("S", "one", ""), "1");
    // Until `EndUpdate`, a's writes are visible only through a.
    EXPECT_EQ(b.ReadString("S", "one", ""), "");
    b.WriteString("S", "two", "2");
    a.EndUpdate();
    EXPECT_EQ(b.ReadString("S", "one", ""), "1");
    // At `EndUpdate`, a's batch lands without discarding the value that b wrote meanwhile.
    EXPECT_EQ(a.ReadString("S", "two", ""), "2");
}
