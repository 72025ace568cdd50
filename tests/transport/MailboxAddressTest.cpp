// An address field read by its structure: the first mailbox a reply goes
// to, and the field's text as the stored header keeps it.
#include "transport/MailboxAddress.h"

#include <gtest/gtest.h>

// gtest finds this overload by argument-dependent lookup and prints a mailbox as "address | name"
// in failure messages instead of raw bytes.
void PrintTo(const MailboxAddress& m, std::ostream* os) { *os << m.Address << " | " << m.Name; }

namespace {

// "ООО "Ромашка"", "ФГУП "Связь", "Jane <boss@corp>" and "Doe, Jane" as encoded words.
const std::string kFirm = "=?utf-8?B?0J7QntCeICLQoNC+0LzQsNGI0LrQsCI=?=";
const std::string kOddQuote = "=?utf-8?B?0KTQk9Cj0J8gItCh0LLRj9C30Yw=?=";
const std::string kBrackets = "=?utf-8?B?SmFuZSA8Ym9zc0Bjb3JwPg==?=";
const std::string kComma = "=?utf-8?B?RG9lLCBKYW5l?=";

// FirstOf must locate the mailbox from the raw field's structure and decode words only inside the
// name. A decoded quote, bracket or comma then cannot move where the address is read. A group's
// display name is skipped for its first member, and a comment after a bare address supplies the
// name.
TEST(MailboxAddress, TheFirstMailboxComesFromTheStructureBeforeWordsAreDecoded)
{
    // nullopt marks fields with no address: a name alone, empty brackets or empty input. A lone
    // word without @ such as "root" still counts as a local mailbox.
    const struct {
        const char* name;
        std::string value;
        std::optional<MailboxAddress> mailbox;
    } cases[] = {
        {"word holding quotes", kFirm + " <info@romashka.ru>", MailboxAddress{"info@romashka.ru", "ООО \"Ромашка\""}},
        {"word holding an odd quote", kOddQuote + " <svyaz@example.ru>",
         MailboxAddress{"svyaz@example.ru", "ФГУП \"Связь"}},
        {"word holding brackets", kBrackets + " <jane@home>", MailboxAddress{"jane@home", "Jane <boss@corp>"}},
        {"word holding a comma", kComma + " <jane@x>, bob@y", MailboxAddress{"jane@x", "Doe, Jane"}},
        {"word in a quoted string", "\"" + kFirm + "\" <info@romashka.ru>",
         MailboxAddress{"info@romashka.ru", "ООО \"Ромашка\""}},
        {"words beside text", "Dr. " + kComma + "  Jr <j@x>", MailboxAddress{"j@x", "Dr. Doe, Jane Jr"}},
        {"stored quoted string", R"("ООО \"Ромашка\"" <info@romashka.ru>)",
         MailboxAddress{"info@romashka.ru", "ООО \"Ромашка\""}},
        {"quoted string with brackets", R"("Jane <boss@corp>" <jane@home>)",
         MailboxAddress{"jane@home", "Jane <boss@corp>"}},
        {"quotes inside a phrase are no text", R"(Ann "the boss" Lee <ann@x>)",
         MailboxAddress{"ann@x", "Ann the boss Lee"}},
        {"unclosed quote is text", "ФГУП \"Связь <svyaz@example.ru>",
         MailboxAddress{"svyaz@example.ru", "ФГУП \"Связь"}},
        {"raw 8-bit name", "Łukasz <l@x.pl>", MailboxAddress{"l@x.pl", "Łukasz"}},
        {"bare address", "ann@x.org", MailboxAddress{"ann@x.org", ""}},
        {"address and comment", "ann@x.org (" + kComma + ")", MailboxAddress{"ann@x.org", "Doe, Jane"}},
        {"quoted comment", "ann@x.org (\"Ann\")", MailboxAddress{"ann@x.org", "Ann"}},
        {"list of bare addresses", "a@x, b@y", MailboxAddress{"a@x", ""}},
        {"bare addresses without a comma", "a@x b@y", MailboxAddress{"a@x", ""}},
        {"quoted local part", "\"ann lee\"@x", MailboxAddress{"\"ann lee\"@x", ""}},
        {"group", "Friends: Ann <a@x>, b@y;", MailboxAddress{"a@x", "Ann"}},
        {"comment before the brackets", "Ann (home) < a@x >", MailboxAddress{"a@x", "Ann"}},
        {"unclosed brackets", "Ann <a@x", MailboxAddress{"a@x", "Ann"}},
        {"folded", kFirm + "\r\n <info@romashka.ru>", MailboxAddress{"info@romashka.ru", "ООО \"Ромашка\""}},
        {"name alone", "Ann Lee", std::nullopt},
        {"encoded name alone", kFirm, std::nullopt},
        {"local mailbox", "root", MailboxAddress{"root", ""}},
        {"empty brackets", "Ann <>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailboxAddress::FirstOf(c.value), c.mailbox) << c.name;
}

// AddressFieldText rewrites a field as it is stored. A decoded name holding specials goes into a
// quoted string with its inner quotes escaped, while plain decoded names, quoted strings already
// written and decoded comments stay as text.
TEST(MailboxAddress, AFieldsTextQuotesADecodedNameThatHoldsSpecials)
{
    const struct {
        const char* name;
        std::string value, text;
    } cases[] = {
        {"word holding quotes", kFirm + " <info@romashka.ru>", R"("ООО \"Ромашка\"" <info@romashka.ru>)"},
        {"word holding an odd quote", kOddQuote + " <s@x>", R"("ФГУП \"Связь" <s@x>)"},
        {"word in a quoted string", "\"" + kFirm + "\" <i@r>", R"("ООО \"Ромашка\"" <i@r>)"},
        {"each mailbox its own", kComma + " <j@x>, " + kBrackets + " <jane@home>",
         R"("Doe, Jane" <j@x>, "Jane <boss@corp>" <jane@home>)"},
        {"name ending a folded line", kFirm, R"("ООО \"Ромашка\"")"},
        {"plain decoded name stays", "=?utf-8?Q?Ann_Lee?= <a@x>", "Ann Lee <a@x>"},
        {"written quoted string stays", R"("Lee, Ann" <a@x>)", R"("Lee, Ann" <a@x>)"},
        {"raw ISO-2022-JP read as its text", "\x1b$B;3EDB@O:\x1b(B <y@x.jp>", "山田太郎 <y@x.jp>"},
        {"word in a comment is decoded", "a@x (" + kComma + ")", "a@x (Doe, Jane)"},
    };
    for (const auto& c : cases) {
        // Only rows with a mailbox run the round trip. kFirm alone, for example, yields no
        // mailbox, so only its stored text is checked.
        EXPECT_EQ(AddressFieldText(c.value), c.text) << c.name;
        // What the text keeps, a reply reads back.
        if (const auto m = MailboxAddress::FirstOf(c.value)) {
            EXPECT_EQ(MailboxAddress::FirstOf(AddressFieldText(c.value)), m) << c.name;
        }
    }
}

} // namespace
