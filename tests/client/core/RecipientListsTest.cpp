// The address selection's lists without widgets: the entries a book entry
// gives, adding them to a target list, the row texts, the "*.rcp" files and
// the entry dialog's checks.
#include "client/core/AddressEntryInput.h"
#include "client/core/RecipientListFile.h"
#include "client/core/RecipientLists.h"
#include "platform/AppError.h"
#include "store/records/TAddressBookEntry.h"
#include "support/BookEntry.h"
#include "support/ScratchEnvironment.h"

#include <csignal>
#include <sys/resource.h>

namespace {
using Strings = std::vector<std::string>;
using RecipientListsTest = ScratchEnvironment;
} // namespace

TEST_F(RecipientListsTest, ABookEntryGivesOneCleanEntryAnAddressHomeFirst)
{
    // Each address gives "address|First Last", home before work.
    EXPECT_EQ(RecipientLists::EntriesOf(BookEntry("Ann", "Smith", "ann@home.org", "ann@work.org")),
              (Strings{"ann@home.org|Ann Smith", "ann@work.org|Ann Smith"}));
    EXPECT_EQ(RecipientLists::EntriesOf(BookEntry("Ann", "Smith", "", "ann@work.org")),
              Strings{"ann@work.org|Ann Smith"});
    // An empty address gives no entry, so a book entry without addresses gives none.
    EXPECT_EQ(RecipientLists::EntriesOf(BookEntry("Ann", "Smith", "")), Strings{});
    // Names from received mail: a CR LF must not become a header line of its own.
    EXPECT_EQ(RecipientLists::EntriesOf(BookEntry("Ann\r\nBcc: x@evil.org", "Sm\tith\x7f", "a@b.c\r\n")),
              Strings{"a@b.c|AnnBcc: x@evil.org Smith"});
    EXPECT_EQ(RecipientLists::EntriesOf(BookEntry("A", "B", "\r\n")), Strings{}) << "an address of controls only";
}

TEST_F(RecipientListsTest, AnEntryIsInOneListOnceAndLeavesTheOthers)
{
    Strings to{"x@y.z"}, cc{"ANN@HOME.ORG|Ann Smith", "b@c.d"}, bcc{"ann@home.org|ann smith"};
    // Add appends to the target list and removes entries equal to it, ignoring case, from the
    // other two lists. Here that is the upper-case copy in cc and the lower-case copy in bcc.
    RecipientLists::Add(to, cc, bcc, "ann@home.org|Ann Smith");
    EXPECT_EQ(to, (Strings{"x@y.z", "ann@home.org|Ann Smith"}));
    EXPECT_EQ(cc, Strings{"b@c.d"});
    EXPECT_EQ(bcc, Strings{});
    // An entry already in the target, ignoring case, is not added again, and the spelling first
    // added stays.
    RecipientLists::Add(to, cc, bcc, "Ann@Home.org|ANN SMITH");
    EXPECT_EQ(to, (Strings{"x@y.z", "ann@home.org|Ann Smith"})) << "the same entry in other letter case";
    // The first of entries equal ignoring case is kept, and the empty entry appears once.
    EXPECT_EQ(RecipientLists::WithoutRepeats({"a", "b", "A", "", "", "b"}), (Strings{"a", "b", ""}));
}

TEST_F(RecipientListsTest, RowsShowTheNameAndTheAddressInBrackets)
{
    struct Row {
        const char* name;
        std::string entry, row;
    };
    // The address is what comes before the first "|" and the name is everything after it. Without
    // a "|", the name is empty. A long name is cut to 999 bytes before " (address)".
    const Row rows[] = {
        {"book-entry", "ann@home.org|Ann Smith", "Ann Smith (ann@home.org)"},
        {"bare-address", "ann@home.org", "ann@home.org ()"},
        {"empty-line", "", " ()"},
        {"second-bar-is-name", "a@b|x|y", "x|y (a@b)"},
        {"long-name-is-cut", "a|" + std::string(1200, 'n'), std::string(999, 'n') + " (a)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(RecipientLists::RowText(r.entry), r.row) << r.name;
}

TEST_F(RecipientListsTest, ListFilesReadEveryLineEndAndStopAtNul)
{
    struct Row {
        const char* name;
        std::string file;
        Strings entries;
    };
    // Each of CR LF, a lone LF or a lone CR ends a line, and a last line without an ending still
    // counts. A NUL ends the whole read. Other control bytes are dropped from inside lines, and
    // repeats, ignoring case, keep their first copy.
    const Row rows[] = {
        {"cr-lf", "a@b\r\nc@d|C D\r\n", {"a@b", "c@d|C D"}},
        {"lone-lf", "a@b\nc@d\n", {"a@b", "c@d"}},
        {"lone-cr", "a@b\rc@d\r", {"a@b", "c@d"}},
        {"no-final-line-end", "a@b\r\nc@d", {"a@b", "c@d"}},
        {"empty-lines-are-entries", "a@b\r\n\r\nc@d\r\n", {"a@b", "", "c@d"}},
        {"nul-stops-reading", std::string("a@b\r\nc@\0d\r\ne@f\r\n", 16), {"a@b", "c@"}},
        {"controls-left-out", "a@\tb\x01\r\nc\x7f@d\r\n", {"a@b", "c@d"}},
        {"repeats-dropped", "a@b\r\nA@B\r\nc@d\r\na@b\r\n", {"a@b", "c@d"}},
        {"empty-file", "", {}},
    };
    const std::string path = Dir() + "list.rcp";
    for (const Row& r : rows) {
        WriteFile(path, r.file);
        EXPECT_EQ(RecipientListFile::Load(path), r.entries) << r.name;
    }
    // A list file that does not exist raises EInOutError, not an empty list.
    EXPECT_THROW(RecipientListFile::Load(Dir() + "missing.rcp"), EInOutError);
}

TEST_F(RecipientListsTest, ListFilesRoundTripWithCrLfAfterEachEntry)
{
    const std::string path = Dir() + "list.rcp";
    const Strings entries{"ann@home.org|Ann Smith", "", "b@c.d"};
    // Every entry, the empty one too, is followed by CR LF, and loading gives back the same list.
    RecipientListFile::Save(path, entries);
    EXPECT_EQ(ReadFile(path), "ann@home.org|Ann Smith\r\n\r\nb@c.d\r\n");
    EXPECT_EQ(RecipientListFile::Load(path), entries);
}

TEST_F(RecipientListsTest, ASaveThatFailsPartWayLeavesTheOldList)
{
    const std::string path = Dir() + "list.rcp";
    WriteFile(path, "old@list\r\n");
    // The file system takes only a few bytes: the write fails in the middle of the list.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    bool raised = false;
    try {
        RecipientListFile::Save(path, Strings(20, "someone@example.org|Some One"));
    } catch (const EInOutError&) {
        raised = true;
    }
    // The limit and signal handling are restored before the checks, so the rest of the run writes
    // normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(raised);
    // The failed Save leaves the old list file's content as it was.
    EXPECT_EQ(ReadFile(path), "old@list\r\n");
}

TEST_F(RecipientListsTest, EntryChecksRunInOrderAndCapitaliseTheNamesThatPass)
{
    struct Row {
        const char* name;
        AddressEntryInput input;
        std::string message;
        std::string last, first;
    };
    // Check returns the first problem, in order: last name, then first name, then an address, then
    // address lengths. Each name is capitalised once it passes its own check. For example, with no
    // first name, "smith" is already "Smith". An accented or blank first character counts as not a
    // letter.
    const Row rows[] = {
        {"no-last-name", {"", "ann", "", "a@b", "", ""}, "You must specify a Last Name.", "", "ann"},
        {"last-name-digit",
         {"9smith", "ann", "", "a@b", "", ""},
         "The Last Name must start with a letter.",
         "9smith",
         "ann"},
        {"last-name-accented",
         {"\xc3\xa9mile", "ann", "", "a@b", "", ""},
         "The Last Name must start with a letter.",
         "\xc3\xa9mile",
         "ann"},
        {"no-first-name", {"smith", "", "", "a@b", "", ""}, "You must specify a First Name.", "Smith", ""},
        {"first-name-blank",
         {"smith", " ann", "", "a@b", "", ""},
         "The First Name must start with a letter.",
         "Smith",
         " ann"},
        {"no-address-after-capitals",
         {"smith", "ann", "org", "", "", "nick"},
         "You must specify either a home or work e-mail address.",
         "Smith",
         "Ann"},
        {"work-address-is-enough", {"smith", "ann", "", "", "w@x", ""}, "", "Smith", "Ann"},
        {"addresses-of-the-fields-size-fit",
         {"smith", "ann", "", std::string(56, 'h') + "@x.o", std::string(56, 'w') + "@x.o", ""},
         "",
         "Smith",
         "Ann"},
        {"home-address-longer-than-its-field",
         {"smith", "ann", "", std::string(57, 'h') + "@x.o", "", ""},
         "The home e-mail address " + std::string(57, 'h') +
             "@x.o is 61 bytes long; the address book holds addresses of at most 60 bytes.",
         "Smith",
         "Ann"},
    };
    for (const Row& r : rows) {
        AddressEntryInput input = r.input;
        const auto problem = input.Check();
        EXPECT_EQ(problem ? problem->Message : std::string(), r.message) << r.name;
        EXPECT_EQ(input.LastName, r.last) << r.name;
        EXPECT_EQ(input.FirstName, r.first) << r.name;
    }
    AddressEntryInput noFirst{"smith", "", "", "a@b", "", ""};
    // Focus names the field the dialog should select for the problem found.
    EXPECT_EQ(noFirst.Check()->Focus, AddressEntryInput::Field::FirstName);
    AddressEntryInput noAddress{"smith", "ann", "", "", "", ""};
    EXPECT_EQ(noAddress.Check()->Focus, AddressEntryInput::Field::HomeEMail);
    AddressEntryInput longWork{"smith", "ann", "", "a@b", std::string(61, 'w'), ""};
    EXPECT_EQ(longWork.Check()->Focus, AddressEntryInput::Field::WorkEMail);
}

TEST_F(RecipientListsTest, EntryFieldsAreCutToTheirCapacities)
{
    const AddressEntryInput input{std::string(45, 'l'), std::string(41, 'f'), std::string(70, 'o'),
                                  std::string(61, 'h'), std::string(60, 'w'), std::string(25, 'n')};
    TAddressBookEntry e;
    // ApplyTo cuts each field to the record's size: 40 for the names, 60 for the organisation and
    // both addresses, and 20 for the nickname.
    input.ApplyTo(e);
    EXPECT_EQ(e.LastName.size(), 40u);
    EXPECT_EQ(e.FirstName.size(), 40u);
    EXPECT_EQ(e.Organization.size(), 60u);
    EXPECT_EQ(e.HomeEMail.size(), 60u);
    EXPECT_EQ(e.WorkEMail.size(), 60u);
    EXPECT_EQ(e.NickName.size(), 20u);
    // From reads the record back, so the cut nickname returns as its 20 bytes.
    EXPECT_EQ(AddressEntryInput::From(e).NickName, std::string(20, 'n'));
}
