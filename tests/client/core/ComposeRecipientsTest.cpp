// The compose window's header fields without widgets: recipient resolution,
// the field texts, link addresses and the From list.
#include "client/core/ComposeRecipients.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "support/BookEntry.h"
#include "support/ScratchEnvironment.h"

namespace {
using Strings = std::vector<std::string>;

class ComposeRecipientsTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        book.SetDirectory(Dir());
        TAddressBookEntry ann = BookEntry("Ann", "Smith", "ann@home.org", "ann@work.org");
        ann.NickName = "annie";
        book.AddEntry(ann);
        TAddressBookEntry bare = BookEntry("No", "Address");
        bare.NickName = "nobody";
        book.AddEntry(bare);
    }
    TAddressBook book;
};
} // namespace

TEST_F(ComposeRecipientsTest, AFieldResolvesToEntries)
{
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
        {"unchanged text keeps the list", "Ann Smith, b@y.org", {"ann@home.org|Ann Smith", "b@y.org"},
         {"ann@home.org|Ann Smith", "b@y.org"}},
        {"edited text resolves again", "bob@x.org", {"a@x.org"}, {"bob@x.org"}},
        {"a shown name stays when another is added", "Ann Smith, c@z.org", {"ann@home.org|Ann Smith"},
         {"ann@home.org|Ann Smith", "c@z.org"}},
        {"a name taken out leaves", "b@y.org", {"ann@home.org|Ann Smith", "b@y.org"}, {"b@y.org"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeRecipients::Resolve(c.text, c.current, book), c.want) << c.name;
}

TEST_F(ComposeRecipientsTest, AListShowsItsNames)
{
    EXPECT_EQ(ComposeRecipients::FieldText({"ann@home.org|Ann Smith", "b@y.org"}), "Ann Smith, b@y.org");
    EXPECT_EQ(ComposeRecipients::FieldText({}), "");
}

TEST_F(ComposeRecipientsTest, OnlyALeadingMailtoIsRemovedInAnyCase)
{
    EXPECT_EQ(ComposeRecipients::LinkAddress("mailto:ann@x.org"), "ann@x.org");
    EXPECT_EQ(ComposeRecipients::LinkAddress("MailTo:ann@x.org"), "ann@x.org");
    EXPECT_EQ(ComposeRecipients::LinkAddress("ann.mailto:@x.org"), "ann.mailto:@x.org");
    EXPECT_EQ(ComposeRecipients::LinkAddress("ann@x.org"), "ann@x.org");
}

TEST_F(ComposeRecipientsTest, TheFromListTakesEachConfiguredAddressInOrder)
{
    TSettingsVariables s;
    EXPECT_EQ(ComposeRecipients::FromAddresses(s), Strings{}) << "nothing configured";
    s.POP3.Server = "pop.main.org";
    s.User.RetAddress = "me@ret.org";
    EXPECT_EQ(ComposeRecipients::FromAddresses(s), Strings{"me@ret.org"}) << "no user ID, no main address";
    s.User.ID = "me";
    s.MultiPOP[1] = {"pop.two.org", "two"};
    s.MultiPOP[4] = {"pop.five.org", "five"};
    EXPECT_EQ(ComposeRecipients::FromAddresses(s),
              (Strings{"me@ret.org", "me@pop.main.org", "two@pop.two.org", "five@pop.five.org"}));
}
