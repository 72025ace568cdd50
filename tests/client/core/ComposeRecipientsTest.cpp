// The compose window's header fields without widgets: recipient resolution,
// the field texts, link addresses and the From list.
#include "client/core/ComposeRecipients.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "support/BookEntry.h"
#include "support/ScratchEnvironment.h"

namespace {
using Strings = std::vector<std::string>;

// The book lives in the scratch directory and holds two entries. Ann has two addresses and the
// nickname annie. The other entry has the nickname nobody and no address.
class ComposeRecipientsTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        // The book is given the scratch directory before any entry is added.
        book.SetDirectory(Dir());
        TAddressBookEntry ann = BookEntry("Ann", "Smith", "ann@home.org", "ann@work.org");
        ann.NickName = "annie";
        book.AddEntry(ann);
        // This entry has no address, so its nickname resolves to no recipient.
        TAddressBookEntry bare = BookEntry("No", "Address");
        bare.NickName = "nobody";
        book.AddEntry(bare);
    }
    TAddressBook book;
};
} // namespace

// Resolve turns field text into entries of the form "address" or "address|shown name". If the text
// equals what the current list shows, the list is kept. Names already shown stay as they are.
// Nicknames resolve in any case, and unknown names are dropped. Commas and semicolons split the
// text except inside quotes or angle brackets. A part with two blank-separated addresses goes as
// typed.
TEST_F(ComposeRecipientsTest, AFieldResolvesToEntries)
{
    // Each case gives the field text, the list before the edit, and the list expected after it.
    const struct {
        const char* name;
        std::string text;
        Strings current, want;
    } cases[] = {
        {"empty clears", "  ", {"a@b.c"}, {}},
        {"address bare", "bob@x.org", {}, {"bob@x.org"}},
        {"nickname any case", "ANNIE", {}, {"ann@home.org|ANNIE"}},
        {"unknown text", "somebody", {}, {}},
        {"nickname without address", "nobody", {}, {}},
        {"comma list", "a@x.org, annie; b@y.org", {}, {"a@x.org", "ann@home.org|annie", "b@y.org"}},
        {"separators inside quotes and brackets",
         "\"Smith, Ann\" <ann@x.org>, <odd;one@y.org>",
         {},
         {"ann@x.org|Smith, Ann", "odd;one@y.org"}},
        {"name and address", "Bob \xc3\x9cnal <bob@x.org>", {}, {"bob@x.org|Bob \xc3\x9cnal"}},
        {"address and name in parentheses", "bob@x.org (Bob)", {}, {"bob@x.org|Bob"}},
        {"empty brackets keep the text", "bob@x.org <>", {}, {"bob@x.org <>"}},
        {"unchanged text keeps the list",
         "Ann Smith, b@y.org",
         {"ann@home.org|Ann Smith", "b@y.org"},
         {"ann@home.org|Ann Smith", "b@y.org"}},
        {"edited text resolves again", "bob@x.org", {"a@x.org"}, {"bob@x.org"}},
        {"a shown name stays when another is added",
         "Ann Smith, c@z.org",
         {"ann@home.org|Ann Smith"},
         {"ann@home.org|Ann Smith", "c@z.org"}},
        {"a name taken out leaves", "b@y.org", {"ann@home.org|Ann Smith", "b@y.org"}, {"b@y.org"}},
        {"a comma before the part holding the address",
         "Doe, Jane <jane@x.org>, b@y.org",
         {},
         {"jane@x.org|Doe, Jane", "b@y.org"}},
        {"a nickname before a named address stands alone",
         "annie, Jane <jane@x.org>",
         {},
         {"ann@home.org|annie", "jane@x.org|Jane"}},
        {"a name beside a bare address is no part of it", "nosuchnick, b@y.org", {}, {"b@y.org"}},
        {"brackets in a quoted name", "\"Jane <boss@corp.org>\" <jane@x.org>", {}, {"jane@x.org|Jane <boss@corp.org>"}},
        {"a quoted name holding an address and a comma",
         "\"ann@x.org, sales\" <ann@y.org>",
         {},
         {"ann@y.org|ann@x.org, sales"}},
        {"two addresses with a blank go as typed, never cut to the first",
         "tim@x.org concierge@x.org",
         {},
         {"tim@x.org concierge@x.org"}},
        {"a typed bar in an address is text", "Jane|jane@x.org", {}, {}},
        {"a typed bar in a name is text", "Ja|ne <jane@x.org>", {}, {"jane@x.org|Ja|ne"}},
        {"two entries of one name each kept once",
         "Ann Smith, Ann Smith, c@z.org",
         {"ann@home.org|Ann Smith", "ann@work.org|Ann Smith"},
         {"ann@home.org|Ann Smith", "ann@work.org|Ann Smith", "c@z.org"}},
        {"a shown name with a comma stays",
         "Doe, Jane, c@z.org",
         {"jane@x.org|Doe, Jane"},
         {"jane@x.org|Doe, Jane", "c@z.org"}},
        {"a shown name with brackets stays",
         "Jane <boss@corp.org>, c@z.org",
         {"jane@x.org|Jane <boss@corp.org>"},
         {"jane@x.org|Jane <boss@corp.org>", "c@z.org"}},
        {"a name of other 8-bit bytes, shown unchanged", "J\xc3\xb6rg", {"jorg@x.org|J\xf6rg"}, {"jorg@x.org|J\xf6rg"}},
        {"a name of other 8-bit bytes, shown with another",
         "J\xc3\xb6rg, c@z.org",
         {"jorg@x.org|J\xf6rg"},
         {"jorg@x.org|J\xf6rg", "c@z.org"}},
    };
    // The case name follows any failure, so the loop still says which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(ComposeRecipients::Resolve(c.text, c.current, book), c.want) << c.name;
}

// UnknownParts lists the parts that resolve to nobody beside other parts. A single unknown part
// goes as typed, so it is not listed, unless it holds a bar and therefore cannot go as typed. A
// field that matches the shown list, or an empty field, lists nothing.
TEST_F(ComposeRecipientsTest, SendNowNamesThePartsThatNameNobody)
{
    const struct {
        const char* name;
        std::string text;
        Strings current, want;
    } cases[] = {
        {"beside an address", "nosuchnick, erin@x.org", {}, {"nosuchnick"}},
        {"beside a shown entry", "Ann Smith, nosuchnick", {"ann@home.org|Ann Smith"}, {"nosuchnick"}},
        {"beside a nickname", "annie, nosuchnick", {}, {"nosuchnick"}},
        {"two of them", "nosuchnick, nobody", {}, {"nosuchnick", "nobody"}},
        {"alone it goes as typed", "somebody", {}, {}},
        {"a bar alone cannot go as typed", "Jane|jane@x.org", {}, {"Jane|jane@x.org"}},
        {"a shown list", "Ann Smith", {"ann@home.org|Ann Smith"}, {}},
        {"an empty field", "", {"ann@home.org|Ann Smith"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeRecipients::UnknownParts(c.text, c.current, book), c.want) << c.name;
}

TEST_F(ComposeRecipientsTest, AListShowsItsNames)
{
    // Each entry shows its name when it has one and its bare address otherwise. The entries are
    // joined with ", ".
    EXPECT_EQ(ComposeRecipients::FieldText({"ann@home.org|Ann Smith", "b@y.org"}), "Ann Smith, b@y.org");
    // An empty list shows empty text.
    EXPECT_EQ(ComposeRecipients::FieldText({}), "");
}

TEST_F(ComposeRecipientsTest, OnlyALeadingMailtoIsRemovedInAnyCase)
{
    // A leading "mailto:" is removed in any letter case. The same letters later in the text are
    // left alone.
    EXPECT_EQ(ComposeRecipients::LinkAddress("mailto:ann@x.org"), "ann@x.org");
    EXPECT_EQ(ComposeRecipients::LinkAddress("MailTo:ann@x.org"), "ann@x.org");
    EXPECT_EQ(ComposeRecipients::LinkAddress("ann.mailto:@x.org"), "ann.mailto:@x.org");
    EXPECT_EQ(ComposeRecipients::LinkAddress("ann@x.org"), "ann@x.org");
}

// The From list starts with the return address, then adds user ID at POP3 server, then each filled
// MultiPOP slot as user at server, in slot order. The main address needs both the user ID and the
// server. Slots left at their defaults add nothing.
TEST_F(ComposeRecipientsTest, TheFromListTakesEachConfiguredAddressInOrder)
{
    TSettingsVariables s;
    EXPECT_EQ(ComposeRecipients::FromAddresses(s), Strings{}) << "nothing configured";
    s.POP3.Server = "pop.main.org";
    s.User.RetAddress = "me@ret.org";
    EXPECT_EQ(ComposeRecipients::FromAddresses(s), Strings{"me@ret.org"}) << "no user ID, no main address";
    s.User.ID = "me";
    // Only slots 1 and 4 are filled, and the others stay empty, so the list gains exactly two
    // addresses after the main one.
    s.MultiPOP[1] = {"pop.two.org", "two", ""};
    s.MultiPOP[4] = {"pop.five.org", "five", ""};
    EXPECT_EQ(ComposeRecipients::FromAddresses(s),
              (Strings{"me@ret.org", "me@pop.main.org", "two@pop.two.org", "five@pop.five.org"}));
}
