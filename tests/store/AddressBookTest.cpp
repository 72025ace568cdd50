// The address book, "address.bk", its range errors and its search.

#include "platform/AppError.h"
#include "store/TAddressBook.h"
#include "tests/support/ScratchEnvironment.h"

#include <filesystem>

namespace {
// Builds an entry with only the name, e-mail and nickname fields set; every other field keeps its
// default.
TAddressBookEntry Person(const std::string& first, const std::string& last, const std::string& home = "",
                         const std::string& work = "", const std::string& nick = "")
{
    TAddressBookEntry e;
    e.FirstName = first;
    e.LastName = last;
    e.HomeEMail = home;
    e.WorkEMail = work;
    e.NickName = nick;
    return e;
}

// The entry's encoded record as a byte string, so whole file contents can be compared.
std::string Bytes(const TAddressBookEntry& e)
{
    const auto b = e.Encode();
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Each test works in a book folder inside the scratch directory, created in SetUp.
class AddressBookTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        std::filesystem::create_directories(Folder());
    }
    std::string Folder() const { return Dir() + "book/"; }
    std::string File() const { return Folder() + "address.bk"; }

    // Runs f and returns the text of the ERangeError it throws, or "no error" if it throws none.
    // Any other exception passes through.
    template <class F>
    static std::string RangeText(F f)
    {
        try {
            f();
        } catch (const ERangeError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(AddressBookTest, EntryBytesFollowTheLayout)
{
    TAddressBookEntry e = Person("Ann", "Lee", "ann@home", "ann@work", "annie");
    e.Organization = "Org";
    // A record is 286 bytes. Each field is one length byte followed by its characters, with the
    // unused rest zero. The offsets give fields of 40 characters for the last and first names, 60
    // for each e-mail address, 20 for the nickname and 60 for the organization.
    std::string expected(286, '\0');
    auto put = [&](std::size_t at, const std::string& s) {
        expected[at] = char(s.size());
        expected.replace(at + 1, s.size(), s);
    };
    put(0, "Lee");
    put(41, "Ann");
    put(82, "ann@home");
    put(143, "ann@work");
    put(204, "annie");
    put(225, "Org");
    EXPECT_EQ(Bytes(e), expected);
    // Decoding the expected bytes must give back an equal entry.
    EXPECT_EQ(TAddressBookEntry::Decode(reinterpret_cast<const unsigned char*>(expected.data())), e);
    e.NickName = std::string(25, 'n');
    // A 25-character nickname is stored with length 20, the size of its field.
    EXPECT_EQ(Bytes(e)[204], char(20));
}

TEST_F(AddressBookTest, AMissingFileGivesAnEmptyBookThatIsWrittenAtTheEnd)
{
    int changes = 0;
    {
        TAddressBook book;
        book.OnChange = [&](QObject*) { ++changes; };
        book.SetDirectory(Dir() + "book"); // no final "/"
        EXPECT_EQ(book.Directory(), Folder());
        EXPECT_EQ(book.NumEntries(), 0);
        // A book with no file is marked modified so that it gets written out, yet loading it calls
        // no OnChange.
        EXPECT_TRUE(book.Modified);
        EXPECT_EQ(changes, 0);
        EXPECT_FALSE(Exists(File()));
    }
    // The file appears only once the book goes out of scope, and it is empty because the book
    // holds no entries.
    EXPECT_TRUE(Exists(File()));
    EXPECT_EQ(ReadFile(File()), "");
}

TEST_F(AddressBookTest, LoadingReadsWholeRecordsAndDropsAShortLastOne)
{
    const std::string three = Bytes(Person("a", "1")) + Bytes(Person("b", "2")) + Bytes(Person("c", "3"));
    struct Row {
        const char* name;
        std::string file;
        bool modified;
    };
    // Bytes after the last whole record are dropped on load and the book is marked modified. The
    // rewrite on destruction therefore leaves just the three records, while a clean load leaves
    // Modified false.
    const std::vector<Row> rows = {
        {"three-records", three, false},
        {"three-records-and-100-bytes", three + std::string(100, 'x'), true},
    };
    for (const auto& row : rows) {
        WriteFile(File(), row.file);
        int changes = 0;
        {
            TAddressBook book;
            book.OnChange = [&](QObject*) { ++changes; };
            book.SetDirectory(Folder());
            EXPECT_EQ(book.NumEntries(), 3) << row.name;
            EXPECT_EQ(book.Modified, row.modified) << row.name;
            // Each load calls OnChange once, whatever the file held.
            EXPECT_EQ(changes, 1) << row.name;
        }
        EXPECT_EQ(ReadFile(File()), three) << row.name;
    }
}

TEST_F(AddressBookTest, AnUnreadableFileRaisesAndIsNeverWrittenOver)
{
    std::filesystem::create_directories(File()); // reading a folder fails part-way
    {
        TAddressBook book;
        EXPECT_THROW(book.SetDirectory(Folder()), EInOutError);
        book.AddEntry(Person("a", "b"));
        // Once reading has failed, the book refuses to save, both when asked and at destruction,
        // so the unreadable path is left in place.
        EXPECT_THROW(book.SaveAddressBook(), EInOutError);
    }
    EXPECT_TRUE(std::filesystem::is_directory(File()));
}

TEST_F(AddressBookTest, ChangingTheFolderSavesTheOldBookFirst)
{
    TAddressBook book;
    book.SetDirectory(Folder());
    book.AddEntry(Person("a", "b"));
    std::filesystem::create_directories(Dir() + "other");
    WriteFile(Dir() + "other/address.bk", Bytes(Person("x", "y")) + Bytes(Person("z", "w")));
    // Moving to another folder first saves the current book to its own file, then loads the new
    // one unmodified.
    book.SetDirectory(Dir() + "other/");
    EXPECT_EQ(ReadFile(File()), Bytes(Person("a", "b")));
    EXPECT_EQ(book.NumEntries(), 2);
    EXPECT_FALSE(book.Modified);
    // An empty folder name is ignored and the book stays where it was.
    book.SetDirectory(""); // nothing at all
    EXPECT_EQ(book.Directory(), Dir() + "other/");
}

TEST_F(AddressBookTest, EditsMarkTheBookModifiedAndRewriteItWithZeroedTails)
{
    WriteFile(File(), Bytes(Person("a", "1")) + Bytes(Person("b", "2")) + Bytes(Person("c", "3")));
    int changes = 0;
    {
        TAddressBook book;
        book.SetDirectory(Folder());
        book.OnChange = [&](QObject*) { ++changes; };
        // Indexes are 1-based, so this removes "b", and "c" moves down to index 2.
        book.DeleteEntry(2);
        // Deleting and modifying call no OnChange. Adding does, as the count after AddEntry shows.
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(book.NumEntries(), 2);
        TAddressBookEntry e;
        book.GetEntry(2, e);
        EXPECT_EQ(e.FirstName, "c");
        book.ModifyEntry(1, Person("alexander", "1"));
        book.ModifyEntry(1, Person("al", "1")); // shorter: the bytes after it are zero again
        EXPECT_EQ(changes, 0);
        book.AddEntry(Person("d", "4"));
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(book.Modified);
    }
    // Comparing with freshly encoded entries proves that the longer name's leftover bytes were
    // zeroed when the shorter name replaced it.
    EXPECT_EQ(ReadFile(File()), Bytes(Person("al", "1")) + Bytes(Person("c", "3")) + Bytes(Person("d", "4")));
}

TEST_F(AddressBookTest, RangeErrorsCarryTheirTextsAndChangeNothing)
{
    TAddressBook book;
    book.SetDirectory(Folder());
    book.AddEntry(Person("a", "b"));
    TAddressBookEntry e;
    // Valid indexes run from 1 to NumEntries. Each operation names itself in its message, and no
    // failure changes the count.
    EXPECT_EQ(RangeText([&] { book.GetEntry(0, e); }), "Address Book Get Entry:Index out of range");
    EXPECT_EQ(RangeText([&] { book.GetEntry(2, e); }), "Address Book Get Entry:Index out of range");
    EXPECT_EQ(RangeText([&] { book.DeleteEntry(2); }), "Address Book Delete:Index out of range");
    EXPECT_EQ(RangeText([&] { book.DeleteEntry(0); }), "Address Book Delete:Index out of range");
    EXPECT_EQ(RangeText([&] { book.ModifyEntry(0, e); }), "Address Book Modify: Index out of range");
    EXPECT_EQ(RangeText([&] { book.ModifyEntry(2, e); }), "Address Book Modify: Index out of range");
    EXPECT_EQ(book.NumEntries(), 1);
    // Fills the book to its limit of 16000 entries, so one more Add is refused.
    for (int i = 1; i < 16000; ++i)
        book.AddEntry(Person("p", std::to_string(i)));
    EXPECT_EQ(RangeText([&] { book.AddEntry(e); }), "Address Book Add: Address Book Full - Index out of range");
    EXPECT_EQ(book.NumEntries(), 16000);
}

TEST_F(AddressBookTest, FindEntryMatchesByTheGivenArguments)
{
    TAddressBook book;
    book.SetDirectory(Folder());
    book.AddEntry(Person("Ann", "Lee", "ann@home.org", "Ann@Work.org", "annie"));
    book.AddEntry(Person("Bob", "Ray", "bob@x.org", "", "bobby"));
    book.AddEntry(Person("Cy", "Ray", "", "", "bobby"));
    struct Row {
        const char* name;
        std::string a, b, c;
        std::int32_t found;
    };
    // With a non-empty second argument, the first two arguments are matched against the first and
    // last names, ignoring case. A non-empty third argument must then equal the home or work
    // address, and the first row shows case is ignored there too. With the second argument empty,
    // the first is matched against the nickname and the third is ignored. Only whole fields match,
    // an empty first argument matches nothing, and the lowest matching index wins, with 0 meaning
    // none.
    const std::vector<Row> rows = {
        {"names-and-work-address-in-other-case", "ANN", "lee", "ann@WORK.org", 1},
        {"names-and-home-address", "Bob", "Ray", "bob@x.org", 2},
        {"names-and-unknown-address", "Bob", "Ray", "other@x.org", 0},
        {"names-alone", "cy", "RAY", "", 3},
        {"nickname-alone", "ANNIE", "", "", 1},
        {"nickname-ignores-the-address", "annie", "", "nobody@x.org", 1},
        {"shared-nickname-gives-the-lower-index", "bobby", "", "", 2},
        {"empty-first-argument-never-matches", "", "Ray", "", 0},
        {"no-whole-length-match", "An", "Lee", "", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(book.FindEntry(row.a, row.b, row.c), row.found) << row.name;
}

TEST_F(AddressBookTest, NumEntriesWritesChangeNothing)
{
    TAddressBook book;
    book.SetDirectory(Folder());
    book.AddEntry(Person("a", "b"));
    // Setting the count is ignored.
    book.SetNumEntries(0);
    EXPECT_EQ(book.NumEntries(), 1);
}

TEST_F(AddressBookTest, ABookBeyondItsTableIsKeptButNotWrittenOver)
{
    std::string many;
    for (int i = 0; i < 16001; ++i)
        many += Bytes(Person("p", std::to_string(i)));
    WriteFile(File(), many);
    {
        TAddressBook book;
        // A file of 16001 records loads the first 16000 and then raises ERangeError.
        EXPECT_THROW(book.SetDirectory(Folder()), ERangeError);
        EXPECT_EQ(book.NumEntries(), 16000);
        book.DeleteEntry(1);
    }
    // After that load the destroyed book wrote nothing back, even with a deletion pending, so the
    // file keeps all 16001 records.
    EXPECT_EQ(ReadFile(File()), many);
}

TEST_F(AddressBookTest, EntriesAreCutToTheirFieldsOnEntrySoLookupsSurviveARestart)
{
    // 45 and 50 characters exceed the 40-character name fields, and 25 exceeds the 20-character
    // nickname field.
    const std::string longFirst(45, 'f'), longLast(50, 'l'), longNick(25, 'n');
    const auto lookups = [&](const TAddressBook& book) {
        return std::vector<std::int32_t>{book.FindEntry(longFirst, longLast, ""),
                                         book.FindEntry(longFirst.substr(0, 40), longLast.substr(0, 40), ""),
                                         book.FindEntry(longNick, "", ""),
                                         book.FindEntry(longNick.substr(0, 20), "", "")};
    };
    std::vector<std::int32_t> before;
    {
        TAddressBook book;
        book.SetDirectory(Folder());
        book.AddEntry(Person(longFirst, longLast));
        book.AddEntry(Person("x", "y"));
        // The nickname goes in through ModifyEntry, so fields are cut on modify as well as on add.
        book.ModifyEntry(2, Person("a", "b", "", "", longNick));
        before = lookups(book);
        TAddressBookEntry e;
        book.GetEntry(1, e);
        EXPECT_EQ(e.LastName.size(), 40u);
    }
    TAddressBook again;
    again.SetDirectory(Folder());
    EXPECT_EQ(lookups(again), before);
    // FindEntry does not cut its arguments. The full-length names and nickname find nothing, while
    // their cut forms find entries 1 and 2, both before and after reloading.
    EXPECT_EQ(before, (std::vector<std::int32_t>{0, 1, 0, 2}));
}

TEST_F(AddressBookTest, AFileThatBreaksTheFormatIsReportedOnceAndNeverWritten)
{
    std::string garbage = Bytes(Person("a", "b")) + Bytes(Person("c", "d"));
    garbage[286 + 82] = char(200); // the second entry's home e-mail claims 200 bytes
    WriteFile(File(), garbage);
    {
        TAddressBook book;
        try {
            book.SetDirectory(Folder());
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            // The message must contain the file's path.
            EXPECT_NE(std::string(e.what()).find(File()), std::string::npos) << e.what();
        }
        book.AddEntry(Person("new", "one"));
    }
    // A file that failed its check is not rewritten at destruction, even after an AddEntry.
    EXPECT_EQ(ReadFile(File()), garbage);
}
} // namespace

TEST_F(AddressBookTest, StoredEntriesHoldNoControlCharactersAndSendersStillFindThem)
{
    // A sender's name from received mail, with the line break a hostile header carries.
    const std::string first = "Ann\r\nBcc: x@evil.org", last = "Smith\x7f";
    TAddressBook book;
    book.SetDirectory(Folder());
    book.AddEntry(Person(first, last, "ann@home.org\r", "w\tork@x"));
    book.AddEntry(Person("b", "c"));
    book.ModifyEntry(2, Person("Bob\n", "Cole", "", "",
                               "ni\x01"
                               "ck"));
    TAddressBookEntry e;
    book.GetEntry(1, e);
    // Control characters (CR, LF, tab, DEL and 0x01) are removed from the stored fields on add and
    // on modify. The printable text around them stays as it was.
    EXPECT_EQ(e, Person("AnnBcc: x@evil.org", "Smith", "ann@home.org", "work@x"));
    book.GetEntry(2, e);
    EXPECT_EQ(e, Person("Bob", "Cole", "", "", "nick"));
    // FindEntry removes the same characters from its arguments, so the raw header values still
    // find entry 1.
    EXPECT_EQ(book.FindEntry(first, last, "ann@home.org\r"), 1) << "the same sender adds no second entry";
    // The file keeps its layout: the cleaned entry, 286 bytes.
    book.SaveAddressBook();
    // The first kSize bytes of the saved file are the cleaned entry in the usual record layout.
    EXPECT_EQ(ReadFile(File()).substr(0, TAddressBookEntry::kSize),
              Bytes(Person("AnnBcc: x@evil.org", "Smith", "ann@home.org", "work@x")));
}
