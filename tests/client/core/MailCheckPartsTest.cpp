// The mail check's small parts: identifier lists, the kill list and the
// sender's entry in the address book.
#include "client/core/IdentifierListFile.h"
#include "client/core/KillList.h"
#include "client/core/SenderToAddressBook.h"
#include "store/TAddressBook.h"
#include "support/ScratchEnvironment.h"

#include <filesystem>

namespace {
using MailCheckParts = ScratchEnvironment;
using Strings = std::vector<std::string>;
} // namespace

// Save writes each identifier on its own CRLF-ended line and keeps their order and duplicates. It
// drops CR, LF and NUL bytes from inside an identifier, so "x\r\ny\0z" is written as "xyz". An
// identifier made only of line breaks ("\r\n") is left out altogether.
TEST_F(MailCheckParts, IdentifierListsKeepOrderAndDuplicatesAndNoLineBreakInsideAnIdentifier)
{
    const std::string path = Dir() + "uidl.lst";
    // A list file that does not exist yet loads as an empty list, so an account's first check
    // starts with no known identifiers.
    EXPECT_EQ(IdentifierListFile::Load(path), Strings{});
    // The explicit length of 6 is what lets the NUL byte and the "z" after it reach Save; built
    // from the plain literal, the string would end at the NUL.
    IdentifierListFile::Save(path, {"b", "a", "b", std::string("x\r\ny\0z", 6), "\r\n"});
    EXPECT_EQ(ReadFile(path), "b\r\na\r\nb\r\nxyz\r\n");
    EXPECT_EQ(IdentifierListFile::Load(path), (Strings{"b", "a", "b", "xyz"}));
    // Append adds after the lines already in the file and leaves those lines as they are.
    IdentifierListFile::Append(path, {"c"});
    EXPECT_EQ(IdentifierListFile::Load(path), (Strings{"b", "a", "b", "xyz", "c"}));
    // Lists written by hand or elsewhere: any line end.
    WriteFile(path, "p\nq\rr");
    // A lone LF and a lone CR each end a line, and a last line with no line end is still read.
    EXPECT_EQ(IdentifierListFile::Load(path), (Strings{"p", "q", "r"}));
}

TEST_F(MailCheckParts, KillListLooksAtEveryHeaderLineUpToTheBodyAndOnlyWhileItsFileExists)
{
    // The header ends at the empty line. The tab-indented line continues the Subject header. The
    // two lines after the empty line are body, and the last of them only looks like a header.
    const Strings message = {"Received: from relay.example",
                             "From: Someone <a@b.c>",
                             "Reply-To: x@spam.example",
                             "X-Mailer: Spamcannon",
                             "X-Trap: yes",
                             "Subject: BUY CHEAP PILLS 0",
                             "\tand more words",
                             "To: me@x.org",
                             "",
                             "body says lottery",
                             "Subject: casino night"};
    struct Row {
        const char* name;
        const char* file;
        bool kills;
    };
    // The rows show how an entry is matched. It is a case-insensitive substring of a whole header
    // line, name included, and it may span the colon. It must reach past the header's name, colon
    // and blank into the value, so "subject", "Subject:" and "X-Trap: " kill nothing. Empty and
    // blank entries never match, body lines are never looked at, and any one entry in the file may
    // match.
    const Row rows[] = {
        {"entry-in-other-case", "pills\r\n", true},
        {"entry-in-body-only", "lottery\r\n", false},
        {"header-like-line-in-the-body", "casino\r\n", false},
        {"empty-entry-never-matches", "\r\n\r\n", false},
        {"second-entry-matches", "nothing\r\nsomeone\r\n", true},
        {"blank-entry-kills-nothing", " \r\n", false},
        {"other-header-lines", "spamcannon\r\n", true},
        {"received-line", "relay\r\n", true},
        {"reply-to-line", "spam.example\r\n", true},
        {"entry-written-with-its-header-name", "Subject: BUY CHEAP\r\n", true},
        {"whole-trap-line-in-other-case", "x-trap: YES\r\n", true},
        {"across-the-colon", "ject: buy\r\n", true},
        {"header-name-itself", "subject\r\n", false},
        {"header-name-and-colon", "Subject:\r\n", false},
        {"header-name-colon-and-blank", "X-Trap: \r\n", false},
        {"to-line", "ME@X.ORG\r\n", true},
        {"folded-subject-line", "more words\r\n", true},
    };
    for (const auto& r : rows) {
        // The file is rewritten and a new KillList is built for every row, so no row sees an
        // earlier row's entries.
        WriteFile(Dir() + "KillFile", r.file);
        EXPECT_EQ(KillList(Dir()).Matches(message), r.kills) << r.name;
    }
    std::filesystem::remove(Dir() + "KillFile");
    WriteFile(Dir() + "killfile", "pills\r\n");
    // The list is built while the file exists and queried again after it is removed, so Matches
    // depends on the file as it is at each call.
    KillList list(Dir());
    EXPECT_TRUE(list.Matches(message)) << "any letter case of the file name";
    std::filesystem::remove(Dir() + "killfile");
    EXPECT_FALSE(list.Matches(message)) << "a removed file kills nothing";
}

TEST_F(MailCheckParts, SenderNamesBecomeFirstAndLastNameOnce)
{
    struct Row {
        const char* name;
        const char* from;
        const char* first;
        const char* last;
        const char* address;
    };
    // From the rows: the last word of the name is the last name and the words before it are the
    // first name. A single word is the last name, with "-" as the first name, and a missing name
    // gives "-" for both. A name in parentheses after the address is used too. Over-long names are
    // cut to a fixed length.
    const Row rows[] = {
        {"initial-with-dot", "Jane Q. Public <jane@x.org>", "Jane Q.", "Public", "jane@x.org"},
        {"initial-without-dot", "John F Kennedy <jfk@x.org>", "John F", "Kennedy", "jfk@x.org"},
        {"one-name-is-the-last-name", "Cher <cher@x.org>", "-", "Cher", "cher@x.org"},
        {"no-name", "bare@x.org", "-", "-", "bare@x.org"},
        {"name-in-parentheses", "pat@x.org (Pat Smith)", "Pat", "Smith", "pat@x.org"},
        {"long-names-cut",
         "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa Bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb <long@x.org>",
         "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "long@x.org"},
    };
    for (const auto& r : rows) {
        // Each row gets its own directory, so each address book starts empty.
        std::filesystem::create_directories(Dir() + r.name);
        TAddressBook book;
        book.SetDirectory(Dir() + r.name + "/");
        AddSenderToAddressBook(book, r.from);
        // The second call with the same sender must not add a second entry.
        AddSenderToAddressBook(book, r.from);
        ASSERT_EQ(book.NumEntries(), 1) << r.name;
        TAddressBookEntry e;
        // Entries are numbered from 1.
        book.GetEntry(1, e);
        EXPECT_EQ(e.FirstName, r.first) << r.name;
        EXPECT_EQ(e.LastName, r.last) << r.name;
        EXPECT_EQ(e.HomeEMail, r.address) << r.name;
        // The sender's address goes into HomeEMail only.
        EXPECT_EQ(e.WorkEMail, "") << r.name;
    }
    TAddressBook book;
    book.SetDirectory(Dir() + "empty/");
    // An empty address between the angle brackets adds nothing, and nullopt means there is no text
    // to show.
    EXPECT_EQ(AddSenderToAddressBook(book, "Nobody <>"), std::nullopt);
    EXPECT_EQ(book.NumEntries(), 0);
    // Cut to the entry's 60 bytes it would name someone else: not added, and said.
    const std::string longAddress = "ann.smith.sales.dept@north-america.international-widgets.example";
    // The returned string is the text to show when the sender cannot be added; the book stays
    // empty.
    EXPECT_EQ(AddSenderToAddressBook(book, "Long Name <" + longAddress + ">"),
              "The sender's e-mail address " + longAddress +
                  " is 64 bytes long; the address book holds addresses of at most 60 bytes. The sender is not added.");
    EXPECT_EQ(book.NumEntries(), 0);
}
