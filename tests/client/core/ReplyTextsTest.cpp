// What reply, forward, redirect and edit pending put into a compose window,
// and how a redirect goes out.
#include "client/core/OutgoingLayout.h"
#include "client/core/PendingEdit.h"
#include "client/core/RedirectEnvelope.h"
#include "client/core/ReplyTexts.h"
#include "client/core/PrintHeadings.h"
#include "transport/EncodedWords.h"
#include "transport/HeaderTextLines.h"

#include <gtest/gtest.h>

namespace {
using Strings = std::vector<std::string>;

// A stored message as the store keeps it: two header lines, the empty line at index 2 that ends
// the header block, then two body lines. The stored cases below quote, forward and redirect from
// that empty line on.
const Strings kStored = {"From: Ann Lee <ann@x.org>", "Subject: Lunch", "", "See you", "at noon"};

// Builds a source as the view window hands it over: the text is the body alone, with no header
// lines in front, so nothing is cut from it. The subject and date are fixed so that each expected
// intro line can be written out in full.
ReplyTexts::Source Shown(const std::string& sender, Strings lines)
{
    ReplyTexts::Source s;
    s.Subject = "Lunch";
    s.Sender = sender;
    s.Date = "Mon, 1 Jun 2026 10:00:00 +0200";
    s.Text = std::move(lines);
    return s;
}
} // namespace

TEST(ReplyTextsTest, SubjectsGetTheirPrefixOnce)
{
    // A prefix is added unless the subject already starts with the same word and a colon, in any
    // letter case and with or without a blank after it. "Fw:" and a bare "Re" without a colon do
    // not count, and an empty subject still gets its prefix.
    const struct {
        const char* name;
        std::string subject, reply, forward;
    } cases[] = {
        {"plain", "Lunch", "Re: Lunch", "FWD: Lunch"},
        {"already replied", "Re: Lunch", "Re: Lunch", "FWD: Re: Lunch"},
        {"upper case without blank", "RE:Lunch", "RE:Lunch", "FWD: RE:Lunch"},
        {"lower case", "re: x", "re: x", "FWD: re: x"},
        {"already forwarded", "fwd: x", "Re: fwd: x", "fwd: x"},
        {"forwarded upper case", "FWD:x", "Re: FWD:x", "FWD:x"},
        {"fw is not fwd", "Fw: x", "Re: Fw: x", "FWD: Fw: x"},
        {"two characters", "Re", "Re: Re", "FWD: Re"},
        {"empty", "", "Re: ", "FWD: "},
    };
    // Both prefixes are checked on each subject, because a subject that carries one prefix still
    // gets the other: "Re: Lunch" forwards as "FWD: Re: Lunch".
    for (const auto& c : cases) {
        EXPECT_EQ(ReplyTexts::ReplySubject(c.subject), c.reply) << c.name;
        EXPECT_EQ(ReplyTexts::ForwardSubject(c.subject), c.forward) << c.name;
    }
}

TEST(ReplyTextsTest, TheReplyRecipientIsTheSender)
{
    // The To entry has the form "address|name", or the address alone when the sender line gives no
    // name. A quoted name loses its quotes, and a comment in parentheses serves as the name.
    // ToText shows the name when there is one, otherwise the address.
    const struct {
        const char* name;
        std::string sender;
        Strings entries;
        std::string shown;
    } cases[] = {
        {"name and address", "Ann Lee <ann@x.org>", {"ann@x.org|Ann Lee"}, "Ann Lee"},
        {"quoted name", "\"Lee, Ann\" <ann@x.org>", {"ann@x.org|Lee, Ann"}, "Lee, Ann"},
        {"address only", "ann@x.org", {"ann@x.org"}, "ann@x.org"},
        {"address with comment", "ann@x.org (Ann)", {"ann@x.org|Ann"}, "Ann"},
    };
    for (const auto& c : cases) {
        // Passing false asks for no quote, so the text stays empty and only the recipient and the
        // caption are checked.
        const ReplyTexts::Fill f = ReplyTexts::Reply(Shown(c.sender, {}), false);
        EXPECT_EQ(f.To, c.entries) << c.name;
        EXPECT_EQ(f.ToText, c.shown) << c.name;
        EXPECT_TRUE(f.Text.empty()) << c.name;
        EXPECT_EQ(f.Caption, "Reply To Message");
    }
}

TEST(ReplyTextsTest, AReplyQuotesTheShownOrTheStoredText)
{
    // The intro is "On " + date + " " + the full sender line + " wrote:", and one empty line
    // follows it before the quoted lines.
    const std::string intro = "On Mon, 1 Jun 2026 10:00:00 +0200 Ann Lee <ann@x.org> wrote:";
    // Every shown line gets "> " in front, an empty one included, so the empty middle line becomes
    // "> " with its trailing blank.
    EXPECT_EQ(ReplyTexts::Reply(Shown("Ann Lee <ann@x.org>", {"See you", "", "at noon"}), true).Text,
              (Strings{intro, "", "> See you", "> ", "> at noon"}));
    ReplyTexts::Source stored = ReplyTexts::FromStore("Lunch", "Ann Lee <ann@x.org>", "Mon, 1 Jun 2026 10:00:00 +0200",
                                                      kStored);
    // The stored variant starts at the empty line that ends the header block.
    EXPECT_EQ(ReplyTexts::Reply(stored, true).Text, (Strings{intro, "", "> ", "> See you", "> at noon"}));
    // Without an empty line the stored text has no header end, so no line is quoted and only the
    // intro and its empty line remain.
    stored = ReplyTexts::FromStore("s", "a@b", "d", {"From: a@b", "no empty line"});
    EXPECT_EQ(ReplyTexts::Reply(stored, true).Text, (Strings{"On d a@b wrote:", ""}));
}

TEST(ReplyTextsTest, AStoredReplyQuotesUpToLineFiveHundred)
{
    // Ten header lines at indexes 0 to 9 and the empty line at 10 put "line i" at index i, so the
    // last quoted text names the last index taken. Indexes 10 to 499 are 490 lines; with the intro
    // and its empty line that makes 492.
    Strings text(10, "Header: x");
    text.push_back("");
    for (int i = 11; i < 700; ++i)
        text.push_back("line " + std::to_string(i));
    const ReplyTexts::Fill f = ReplyTexts::Reply(ReplyTexts::FromStore("s", "a@b", "d", text), true);
    // The empty line at index 10 and the lines up to index 499.
    ASSERT_EQ(f.Text.size(), 2u + 490u);
    EXPECT_EQ(f.Text[2], "> ");
    EXPECT_EQ(f.Text[3], "> line 11");
    EXPECT_EQ(f.Text.back(), "> line 499");
    // The view window's text has no such limit.
    EXPECT_EQ(ReplyTexts::Reply(Shown("a@b", Strings(700, "x")), true).Text.size(), 702u);
}

TEST(ReplyTextsTest, AForwardNamesTheOriginalSender)
{
    // A forward has no recipients. Its text starts with an empty line, then "Original Sender:" and
    // a "name: address" line, then the shown text.
    const ReplyTexts::Fill shown = ReplyTexts::Forward(Shown("Ann Lee <ann@x.org>", {"See you"}));
    EXPECT_EQ(shown.Caption, "Forward Message");
    EXPECT_EQ(shown.Subject, "FWD: Lunch");
    EXPECT_TRUE(shown.To.empty());
    EXPECT_EQ(shown.Text, (Strings{"", "Original Sender:", "Ann Lee: ann@x.org", "See you"}));
    // The stored variant has no leading empty line. A bare address as sender leaves an empty name
    // before ": ". The text is then copied from the header block's empty line on, so two empty
    // lines stand before the body.
    const ReplyTexts::Fill stored = ReplyTexts::Forward(ReplyTexts::FromStore("Lunch", "ann@x.org", "d", kStored));
    EXPECT_EQ(stored.Text, (Strings{"Original Sender:", ": ann@x.org", "", "", "See you", "at noon"}));
}

TEST(ReplyTextsTest, ARedirectPassesTheTextOnReadOnlyWithItsSender)
{
    // A redirect keeps the subject without a prefix and marks the text read-only. It also splits
    // the sender into the name and address that the redirect envelope needs later.
    const ReplyTexts::Fill shown = ReplyTexts::Redirect(Shown("Ann Lee <ann@x.org>", {"See you"}));
    EXPECT_EQ(shown.Caption, "Redirect Message");
    EXPECT_EQ(shown.Subject, "Lunch");
    EXPECT_TRUE(shown.ReadOnly);
    EXPECT_TRUE(shown.To.empty());
    EXPECT_EQ(shown.Text, (Strings{"See you"}));
    EXPECT_EQ(shown.RedirectSenderName, "Ann Lee");
    EXPECT_EQ(shown.RedirectSenderAddress, "ann@x.org");
    // From the store the text again starts at the empty line that ends the header block, so the
    // header lines are not passed on.
    const ReplyTexts::Fill stored = ReplyTexts::Redirect(ReplyTexts::FromStore("Lunch", "ann@x.org", "d", kStored));
    EXPECT_EQ(stored.Text, (Strings{"", "See you", "at noon"}));
}

TEST(ReplyTextsTest, AStoredMessageTakesWhatItsIndexFieldsCut)
{
    // Both values are longer than the index fields. The cases cut them to 40 and 60 bytes, as the
    // index does, so the full text can only come from the stored lines.
    const std::string subject = "A subject well over the forty bytes that the index keeps";
    const std::string from = "Somebody With A Very Long Name Indeed <somebody.with.a.long.address@example.org>";
    // Each case gives the stored lines, the index subject and sender, and what FromStore must
    // take. Subject takes a Subject line whenever the header block has one, and header names match
    // in any case. ShownSubject follows that line only when the index subject is its start. Sender
    // takes the From line only when the index sender is its start, so a sent copy whose index
    // names its recipient keeps that recipient.
    const struct {
        const char* name;
        Strings text;
        std::string indexSubject, indexFrom, subject, sender;
        std::string shownSubject; // empty: the same as subject
    } cases[] = {
        {"cut fields come from the lines",
         {"From: " + from, "Subject: " + subject, "", "x"},
         subject.substr(0, 40),
         from.substr(0, 60),
         subject,
         from,
         {}},
        {"folded and encoded subject",
         {"Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=", "\tfrom home", "From: a@b", ""},
         "Grüße",
         "a@b",
         "Grüße\tfrom home",
         "a@b",
         {}},
        {"a sent copy keeps its recipient",
         {"From: Me <me@x.org>", "Subject: s", ""},
         "s",
         "Bob <bob@y.org>",
         "s",
         "Bob <bob@y.org>",
         {}},
        {"no lines keep the index", {"X-Other: 1", "", "Subject: not a header"}, "index", "a@b", "index", "a@b", {}},
        {"a line that is not the cut field's end is shown by the index only",
         {"Subject: other", "From: a@b", ""},
         "index",
         "a@b",
         "other",
         "a@b",
         "index"},
        {"header names in any case", {"SUBJECT: loud", "from: a@b (Ann)", ""}, "l", "a@b", "loud", "a@b (Ann)", {}},
        // The value starts on the next line: the fold's blank is no part of it,
        // nor of an index field that kept it.
        {"folded at the colon",
         {"From: ", " =?utf-8?B?0KHQtdGA0LPQtdC5?= <s@k.ru>", "Subject: ", "\tMeeting", ""},
         "Meet",
         " \xd0\xa1\xd0\xb5\xd1\x80",
         "Meeting",
         "\xd0\xa1\xd0\xb5\xd1\x80\xd0\xb3\xd0\xb5\xd0\xb9 <s@k.ru>",
         {}},
    };
    for (const auto& c : cases) {
        const ReplyTexts::Source s = ReplyTexts::FromStore(c.indexSubject, c.indexFrom, "d", c.text);
        EXPECT_EQ(s.Subject, c.subject) << c.name;
        EXPECT_EQ(s.ShownSubject, c.shownSubject.empty() ? c.subject : c.shownSubject) << c.name;
        EXPECT_EQ(s.Sender, c.sender) << c.name;
    }
}

// A received From line as the check keeps it: the stored header line and the
// index field each from the raw line, then a reply, a forward and a redirect
// made from the store. The name and address come from the raw line's
// structure, whatever its decoded name holds.
TEST(ReplyTextsTest, TheSenderComesFromTheStructureOfTheReceivedFromLine)
{
    const std::string firm = "=?utf-8?B?0J7QntCeICLQoNC+0LzQsNGI0LrQsCI=?="; // ООО "Ромашка"
    const std::string odd = "=?utf-8?B?0KTQk9Cj0J8gItCh0LLRj9C30Yw=?=";      // ФГУП "Связь
    // Each case stores a From field as received, possibly folded over two lines. The address and
    // the decoded name are expected from the field's structure around the angle brackets, even
    // when the decoded name itself holds quote marks.
    const struct {
        const char* name;
        Strings raw; // the From field's lines as received
        std::string address, shownName;
    } cases[] = {
        {"name holding quotes", {"From: " + firm + " <info@romashka.ru>"}, "info@romashka.ru", "ООО \"Ромашка\""},
        {"name holding an odd quote", {"From: " + odd + " <svyaz@example.ru>"}, "svyaz@example.ru", "ФГУП \"Связь"},
        {"word in a quoted string",
         {"From: \"" + firm + "\" <info@romashka.ru>"},
         "info@romashka.ru",
         "ООО \"Ромашка\""},
        {"folded before the brackets", {"From: " + firm, " <info@romashka.ru>"}, "info@romashka.ru", "ООО \"Ромашка\""},
        {"plain name", {"From: =?utf-8?Q?Ann_Lee?= <ann@x.org>"}, "ann@x.org", "Ann Lee"},
        {"address alone", {"From: ann@x.org"}, "ann@x.org", ""},
    };
    for (const auto& c : cases) {
        Strings text;
        // Rebuilds the stored header lines: Add takes each raw line and sometimes hands a finished
        // line back in done, and Flush gives the line it still holds. Only finished lines go into
        // the stored text.
        HeaderTextLines lines;
        std::string done, value;
        for (const std::string& l : c.raw) {
            if (lines.Add(l, done))
                text.push_back(done);
            // The value gathers the raw field. The first line loses its six characters "From: ",
            // and a continuation line starts with a blank and is kept whole, so the fold's blank
            // stays in the value.
            value += l.substr(l.front() == ' ' ? 0 : 6);
        }
        if (lines.Flush(done))
            text.push_back(done);
        text.insert(text.end(), {"Subject: s", "", "body"});
        // HeaderText turns the raw value into the index's sender field, and the index subject "s"
        // matches the stored Subject line.
        const ReplyTexts::Source m = ReplyTexts::FromStore("s", HeaderText(value), "d", text);
        // The entry is "address|name", or the address alone when no name is shown, as in the reply
        // cases above.
        const std::string entry = c.shownName.empty() ? c.address : c.address + "|" + c.shownName;
        const ReplyTexts::Fill reply = ReplyTexts::Reply(m, false);
        EXPECT_EQ(reply.To, Strings{entry}) << c.name;
        EXPECT_EQ(reply.ToText, c.shownName.empty() ? c.address : c.shownName) << c.name;
        // In a stored forward, index 0 is "Original Sender:" and index 1 is the "name: address"
        // line; an empty name leaves ": address".
        EXPECT_EQ(ReplyTexts::Forward(m).Text[1], c.shownName + ": " + c.address) << c.name;
        const ReplyTexts::Fill redirect = ReplyTexts::Redirect(m);
        EXPECT_EQ(redirect.RedirectSenderAddress, c.address) << c.name;
        EXPECT_EQ(redirect.RedirectSenderName, c.shownName) << c.name;
    }
}

// A mailbox stored before the From line kept its structure: its decoded line
// still gives the address, an odd quote being text.
TEST(ReplyTextsTest, AnOlderStoredFromLineWithAnOddQuoteStillGivesTheAddress)
{
    const std::string from = "ФГУП \"Связь <svyaz@example.ru>";
    // The index sender and the From line hold the same decoded text, so the From line is taken. It
    // still gives the address, and the name keeps its unmatched quote as plain text.
    const ReplyTexts::Fill f = ReplyTexts::Reply(ReplyTexts::FromStore("s", from, "d", {"From: " + from, ""}), false);
    EXPECT_EQ(f.To, Strings{"svyaz@example.ru|ФГУП \"Связь"});
}

// The body keeps its charset's bytes in the store; a reply's quote, a forward
// and printing show its characters, in UTF-8.
TEST(ReplyTextsTest, AStoredBodyIsQuotedForwardedAndPrintedAsTheCharactersOfItsCharset)
{
    // Each case pairs a Content-Type, body bytes in that charset and the UTF-8 text expected. An
    // unknown or missing charset leaves the bytes as they are.
    const struct {
        const char* name;
        std::string contentType, body, shown;
    } cases[] = {
        {"shift_jis", "text/plain; charset=\"Shift_JIS\"", "\x8a\xbf\x8e\x9a", "\xe6\xbc\xa2\xe5\xad\x97"},
        {"iso-2022-jp", "text/plain; charset=iso-2022-jp", "\x1b$BF|\x1b(B", "\xe6\x97\xa5"},
        {"koi8-r", "text/plain; charset=koi8-r", "\xe9\xd7\xc1\xce", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"},
        {"an unknown charset keeps its bytes", "text/plain; charset=x-unknown", "caf\xe9", "caf\xe9"},
        {"no charset keeps the bytes", "text/plain", "caf\xe9", "caf\xe9"},
    };
    for (const auto& c : cases) {
        // The body is the single line after the empty one, so it is the last line of every result
        // checked below.
        const Strings text = {"From: a@b", "Content-Type: " + c.contentType, "", c.body};
        const ReplyTexts::Source s = ReplyTexts::FromStore("s", "a@b", "d", text);
        EXPECT_EQ(ReplyTexts::Reply(s, true).Text.back(), "> " + c.shown) << c.name;
        EXPECT_EQ(ReplyTexts::Forward(s).Text.back(), c.shown) << c.name;
        // Printing takes the whole stored text, header lines included, and its last line is the
        // converted body.
        EXPECT_EQ(StoredMessagePrintLines(text, true).back(), c.shown) << c.name;
        // The header lines stay as stored.
        EXPECT_EQ(StoredMessagePrintLines(text, true)[1], text[1]) << c.name;
    }
}

TEST(PendingEditTest, AddressLinesBecomeEntries)
{
    // StoredEntry reads an address line of the outgoing layout back into an "address|name" entry.
    // A "<>" after a bare address gives the address alone, and a blank name gives the address with
    // no separator.
    const struct {
        const char* name;
        std::string value, entry;
    } cases[] = {
        {"name and address", "Ann Lee <ann@x.org>", "ann@x.org|Ann Lee"},
        {"empty address is the entry as typed", "a@b <>", "a@b"},
        {"empty name leaves the address", " <ann@x.org>", "ann@x.org"},
        {"quoted name", "\"Lee, Ann\" <ann@x.org>", "ann@x.org|Lee, Ann"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutgoingLayout::StoredEntry(c.value), c.entry) << c.name;
}

TEST(PendingEditTest, AQueuedMessageComesBackWithoutItsHeaderLines)
{
    const std::string subject = "A subject well over the forty bytes that the index keeps";
    const Strings stored = {"From: Me <me@x.org>",
                            "To: Ann Lee <ann@x.org>",
                            "To: bob@y.org <>",
                            "cc: Carl <carl@z.org>",
                            "Bcc: Dora <dora@w.org>",
                            "Date: Mon, 1 Jun 2026 10:00:00",
                            "Subject: " + subject,
                            "Organization: ",
                            "X-Mailer: Qorv Mail 2.0",
                            "",
                            "Hello",
                            "To: not a header line"};
    // The index subject holds only the first 40 bytes, so the full subject must come from the
    // Subject line. An empty signature list takes nothing off the text.
    const auto f = PendingEdit::Parse(stored, subject.substr(0, 40), {});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Caption, "Edit Pending Message");
    EXPECT_EQ(f->Subject, subject);
    // The "<>" after a bare address drops out. ToText joins the names with ", ", using the bare
    // address where there is no name. The layout spells the Cc header "cc:" in lower case.
    EXPECT_EQ(f->To, (Strings{"ann@x.org|Ann Lee", "bob@y.org"}));
    EXPECT_EQ(f->ToText, "Ann Lee, bob@y.org");
    EXPECT_EQ(f->Cc, (Strings{"carl@z.org|Carl"}));
    EXPECT_EQ(f->CcText, "Carl");
    EXPECT_EQ(f->Bcc, (Strings{"dora@w.org|Dora"}));
    EXPECT_EQ(f->BccText, "Dora");
    // Lines after the empty line are body, so a body line that looks like a To header stays text.
    EXPECT_EQ(f->Text, (Strings{"Hello", "To: not a header line"}));
    // Header names are our own layout's: another case is not an address line.
    EXPECT_TRUE(PendingEdit::Parse({"TO: a@b", "CC: c@d", ""}, "", {})->To.empty());
    // With no empty line there is no header end, and Parse gives no result.
    EXPECT_FALSE(PendingEdit::Parse({"To: a@b", "Hello"}, "", {}));
}

TEST(PendingEditTest, TheStoredSignatureIsTakenOffWhenSendingAddsItAgain)
{
    // As sending appends it: a line of one blank, then the file's lines.
    const Strings signature = {" ", "-- ", "Ann"};
    // The last three lines of this queued text equal the signature exactly.
    const Strings signed_ = {"To: a@b <a@b>", "", "Hello", " ", "-- ", "Ann"};
    // The tail is compared line for line with the signature, its blank line included, and it is
    // taken off only on a full match.
    EXPECT_EQ(PendingEdit::Parse(signed_, "", signature)->Text, (Strings{"Hello"}));
    // Off, or another signature: the text stays as it was queued.
    EXPECT_EQ(PendingEdit::Parse(signed_, "", {})->Text, (Strings{"Hello", " ", "-- ", "Ann"}));
    EXPECT_EQ(PendingEdit::Parse(signed_, "", {" ", "Bob"})->Text, (Strings{"Hello", " ", "-- ", "Ann"}));
}

TEST(RedirectEnvelopeTest, TheUserSendsWhileTheOriginalFromStays)
{
    // Arguments in order: the original sender's name and address, the user's name and address, the
    // resent date, then the To and Cc entries in "address|name" form.
    const RedirectEnvelope e = RedirectEnvelope::Make("Ann Lee", "ann@x.org", "Me Myself", "me@home.org",
                                                      "Tue, 2 Jun 2026 09:00:00 +0000", {"bob@y.org|Bob", "carl@z.org"},
                                                      {"dora@w.org|Lee, Dora"});
    EXPECT_EQ(e.FromName, "Ann Lee");
    EXPECT_EQ(e.FromAddress, "ann@x.org");
    // The envelope sender is the user's address, while FromName and FromAddress keep the original
    // sender.
    EXPECT_EQ(e.EnvelopeFrom, "me@home.org");
    // Each entry is written as "name <address>" or as the bare address. A name holding a comma
    // gets double quotes.
    EXPECT_EQ(e.Headers, (Strings{"Resent-From: Me Myself <me@home.org>", "Resent-Date: Tue, 2 Jun 2026 09:00:00 +0000",
                                  "Resent-To: Bob <bob@y.org>, carl@z.org", "Resent-Cc: \"Lee, Dora\" <dora@w.org>"}));
    // An empty user name leaves Resent-From as the bare address, and an empty Cc list leaves out
    // the Resent-Cc line.
    EXPECT_EQ(RedirectEnvelope::Make("", "a@b", "", "me@home.org", "d", {"b@c"}, {}).Headers,
              (Strings{"Resent-From: me@home.org", "Resent-Date: d", "Resent-To: b@c"}));
}
