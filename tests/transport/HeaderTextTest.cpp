/*
 * Pins the behaviour of the transport layer's header helpers through table-driven cases. The
 * helpers covered are: decoding encoded words and raw ISO-2022-JP in header text, unfolding header
 * lines so a fold between two encoded words disappears, looking up MIME parameters in plain and
 * extended form, cutting a file name down to its last path component, and building ASCII addresses
 * and message identifiers for outgoing mail. Each parameterised suite runs one call per row and
 * compares the result byte for byte, and the row's name field names the generated test. The
 * HeaderTextLines cases also fix the call order: Add for each raw line in turn, then Flush once to
 * release the last field still held.
 */
#include "transport/EncodedWords.h"
#include "transport/HeaderLines.h"
#include "transport/MailAddress.h"
#include "transport/HeaderTextLines.h"
#include "transport/MimeParameter.h"
#include "transport/PlainFileName.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// One decoding row. The name becomes the generated test's suffix, so it holds only letters, digits
// and underscores. The expected text is written as escaped bytes, so the comparison is byte-exact.
struct WordCase {
    const char* name;
    std::string input;
    std::string decoded;
};

class HeaderWords : public ::testing::TestWithParam<WordCase> {};

// Each row goes through DecodeHeaderWords alone, with no unfolding first. That is why the
// blank-handling rows put their words on one line.
TEST_P(HeaderWords, Decode) { EXPECT_EQ(DecodeHeaderWords(GetParam().input), GetParam().decoded); }

// Rows whose word cannot be decoded (unknown encoding, bad hex, no closing ?=) expect the input
// back as it came. "bad_then_good" and "good_then_unfinished" show that such a failure stays local
// and the neighbouring word is still decoded. Blanks between two encoded words vanish ("ab"), but
// a blank before plain text stays ("a b"). "word_after_many_unclosed" checks that unclosed openers
// do not swallow a later complete word.
INSTANTIATE_TEST_SUITE_P(
    Rfc2047, HeaderWords,
    ::testing::Values(
        WordCase{"plain_text_unchanged", "Hello world", "Hello world"},
        WordCase{"q_word", "=?ISO-8859-1?Q?Caf=E9_au_lait?=", "Caf\xe9 au lait"},
        WordCase{"lower_case_q", "=?utf-8?q?a=C3=A9?=", "a\xc3\xa9"},
        WordCase{"b_word", "=?UTF-8?B?w6k=?=", "\xc3\xa9"}, WordCase{"lower_case_b", "=?utf-8?b?SGk=?=", "Hi"},
        WordCase{"text_around_word", "Re: =?utf-8?Q?x?= now", "Re: x now"},
        WordCase{"blanks_between_words_dropped", "=?utf-8?Q?a?= \t =?utf-8?Q?b?=", "ab"},
        WordCase{"blank_before_text_kept", "=?utf-8?Q?a?= b", "a b"},
        WordCase{"each_word_its_own_charset", "=?iso-8859-1?Q?=E9?= =?utf-8?B?w6k=?=", "\xe9\xc3\xa9"},
        WordCase{"unknown_encoding_kept", "=?utf-8?X?abc?= z", "=?utf-8?X?abc?= z"},
        WordCase{"bad_hex_kept", "=?utf-8?Q?=ZZ?=", "=?utf-8?Q?=ZZ?="},
        WordCase{"unterminated_kept", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
        WordCase{"control_bytes_blanked", "=?utf-8?Q?a=0D=0Ab=00c?=", "a  b c"},
        WordCase{"bad_then_good", "=?x?X?y?= =?utf-8?Q?ok?=", "=?x?X?y?= ok"},
        WordCase{"good_then_unfinished", "=?utf-8?Q?a?= =?b", "a =?b"},
        WordCase{"two_charsets_side_by_side", "=?koi8-r?Q?=E9?= =?shift_jis?Q?=8A=BF?=", "\xd0\x98\xe6\xbc\xa2"},
        WordCase{"iso_2022_jp_converted_not_blanked",
                 "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        WordCase{"koi8_r_converted", "=?koi8-r?Q?=E9=D7=C1=CE?= <i@example.ru>",
                 "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd <i@example.ru>"},
        WordCase{"ks_c_5601_label_read_as_cp949", "=?ks_c_5601-1987?Q?=C7=D1?=", "\xed\x95\x9c"},
        WordCase{"character_split_over_two_words",
                 "=?shift_jis?Q?=8A?= =?shift_jis?Q?=BF=8E=9A?=", "\xe6\xbc\xa2\xe5\xad\x97"},
        WordCase{"language_after_charset", "=?koi8-r*ru?Q?=E9=D7=C1=CE?=", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"},
        WordCase{"unknown_charset_keeps_bytes", "=?x-unknown?Q?=E9t=E9?=", "\xe9t\xe9"},
        WordCase{"iso_2022_jp_nec_row_13_in_word",
                 "=?ISO-2022-JP?B?GyRCLSEycTVEGyhC?=", "\xe2\x91\xa0\xe4\xbc\x9a\xe8\xad\xb0"},
        WordCase{"hebrew_logical_label", "=?iso-8859-8-i?B?+ezl7Q==?=", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
        // Raw ISO-2022-JP (no encoded word) is text of that charset.
        WordCase{"raw_iso_2022_jp", "Re: \x1b$BF|K\\8l\x1b(B ok", "Re: \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e ok"},
        WordCase{"raw_iso_2022_jp_beside_a_word", "\x1b$BF|\x1b(B =?utf-8?Q?x?=", "\xe6\x97\xa5 x"},
        WordCase{"raw_iso_2022_jp_without_return", "\x1b$BF|", "\xe6\x97\xa5"},
        WordCase{"stray_escape_stays", "a\x1bxb", "a\x1bxb"},
        WordCase{"question_mark_inside_q_text", "=?utf-8?Q?why?x?=", "why?x"},
        WordCase{"word_after_many_unclosed", "=?a?q?x =?a?q?x =?utf-8?Q?ok?=", "=?a?q?x =?a?q?x ok"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines of a top header as they are kept: a fold between two encoded
// words is no part of the text, any other fold stays.
TEST(HeaderTextLines, AFoldBetweenTwoEncodedWordsIsTakenOut)
{
    // raw holds the lines as received, a field line and each continuation as separate elements.
    // kept holds the finished fields that Add and Flush hand back, in order.
    struct Case {
        const char* name;
        std::vector<std::string> raw, kept;
    };
    const Case cases[] = {
        {"fold_between_words",
         {"Subject: =?UTF-8?Q?MySurvey?=", " =?UTF-8?Q?.com:_Y?=", "\t=?UTF-8?Q?ou_have_?=", " =?UTF-8?Q?a_survey?=",
          "To: a@example.org"},
         {"Subject: MySurvey.com: You have a survey", "To: a@example.org"}},
        {"fold_after_text_stays", {"Subject: Hello", " =?UTF-8?Q?w=C3=B6rld?="}, {"Subject: Hello", " w\xc3\xb6rld"}},
        {"fold_before_text_stays", {"Subject: =?UTF-8?Q?a?=", " b"}, {"Subject: a", " b"}},
        {"undecodable_word_is_text", {"Subject: =?UTF-8?X?a?=", " =?UTF-8?Q?b?="}, {"Subject: =?UTF-8?X?a?=", " b"}},
        {"two_fields_each_their_own", {"From: =?UTF-8?Q?a?=", "Subject: =?UTF-8?Q?b?="}, {"From: a", "Subject: b"}},
        // Some hundred KB of folded words stay one line, however long.
        {"fold_far_into_a_long_field",
         {"Subject: =?UTF-8?Q?" + std::string(70000, 'a') + "?=", " =?UTF-8?Q?b?="},
         {"Subject: " + std::string(70000, 'a') + "b"}},
    };
    // done is pushed whenever Add returns true and once more after Flush. By the expected rows, a
    // field comes out only when the next field's line arrives or at Flush. In "fold_between_words"
    // the four Subject lines give nothing until "To:" arrives, and the To line itself comes out of
    // Flush. Leaving out the Flush call would lose the last field.
    for (const Case& c : cases) {
        HeaderTextLines lines;
        std::vector<std::string> kept;
        std::string done;
        for (const std::string& l : c.raw)
            if (lines.Add(l, done))
                kept.push_back(done);
        if (lines.Flush(done))
            kept.push_back(done);
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

// A header of unclosed words and folds, as spam sends it: read whole, and
// in time linear in its size (the search once began anew at every "=?").
TEST(HeaderText, AMegabyteOfUnclosedWordsIsReadWhole)
{
    // Repeats of "=?utf-8?q?unclosed " up to at least 1 MiB, none of which closes. The one
    // complete word is appended last.
    std::string value;
    while (value.size() < 1024 * 1024)
        value += "=?utf-8?q?unclosed ";
    value += "=?utf-8?Q?end?=";
    const std::string text = HeaderText(value);
    // Only the last word's markers "=?utf-8?Q?" and "?=" disappear, 10 + 2 = 12 bytes. Every
    // unclosed opener stays as text, and the blank before the final word survives because text
    // precedes it.
    EXPECT_EQ(text.size(), value.size() - std::string("=?utf-8?Q?"
                                                      "?=")
                                              .size());
    EXPECT_TRUE(text.ends_with("=?utf-8?q?unclosed end"));

    // The same scale for unfolding. Each of the 50000 continuations gets false from Add because no
    // new field starts. Flush then returns one field of 50001 'a's: one from the Subject line plus
    // one per fold, with every fold removed.
    HeaderTextLines lines;
    std::string done;
    EXPECT_FALSE(lines.Add("Subject: =?utf-8?Q?a?=", done));
    for (int i = 0; i < 50000; ++i)
        EXPECT_FALSE(lines.Add(" =?utf-8?Q?a?=", done));
    ASSERT_TRUE(lines.Flush(done));
    EXPECT_EQ(done, "Subject: " + std::string(50001, 'a'));
}

// One parameter row, shared by the plain and the extended suites. value is the header body after
// the colon, leading blank included. An empty expected stands for a parameter that is absent.
struct ParamCase {
    const char* name;
    std::string value;
    std::string attribute;
    std::string expected;
};

class Parameters : public ::testing::TestWithParam<ParamCase> {};

// An absent attribute and an empty value both compare equal to "" here.
TEST_P(Parameters, Parse) { EXPECT_EQ(HeaderParameter(GetParam().value, GetParam().attribute), GetParam().expected); }

// "name_is_not_filename" shows that the attribute must match as a whole name, not as a suffix.
// "semicolon_in_quotes" shows that a semicolon inside quotes does not end a parameter.
// "unclosed_quote_runs_to_end" shows that a missing closing quote yields the rest of the value.
// "unfolded_continuation" shows that a tab after the semicolon is skipped like a space.
INSTANTIATE_TEST_SUITE_P(
    Rfc2045, Parameters,
    ::testing::Values(ParamCase{"quoted", " multipart/mixed; boundary=\"a b\"", "boundary", "a b"},
                      ParamCase{"token", " multipart/mixed; boundary=abc", "boundary", "abc"},
                      ParamCase{"token_then_other", " multipart/mixed; boundary=abc; charset=x", "boundary", "abc"},
                      ParamCase{"attribute_case_blind", " text/plain; CHARSET=utf-8", "charset", "utf-8"},
                      ParamCase{"name_is_not_filename", " attachment; filename=\"f.txt\"", "name", ""},
                      ParamCase{"filename", " attachment; filename=\"f.txt\"; size=3", "filename", "f.txt"},
                      ParamCase{"after_other_parameter", " application/x; a=1; name=\"n.bin\"", "name", "n.bin"},
                      ParamCase{"escaped_quote", " a/b; name=\"x\\\"y\"", "name", "x\"y"},
                      ParamCase{"semicolon_in_quotes", " a/b; name=\"x;y\"; c=d", "c", "d"},
                      ParamCase{"unclosed_quote_runs_to_end", " a/b; name=\"abc", "name", "abc"},
                      ParamCase{"unfolded_continuation", " multipart/mixed;\t boundary=\"=_x\"", "boundary", "=_x"},
                      ParamCase{"blanks_around_equals", " a/b; name = \"v\"", "name", "v"},
                      ParamCase{"absent", " text/plain", "name", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class ExtendedParameters : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ExtendedParameters, Parse)
{
    // ExtendedHeaderParameter also answers for plain name= values. One call therefore covers
    // name=, name*= and numbered sections alike.
    EXPECT_EQ(ExtendedHeaderParameter(GetParam().value, GetParam().attribute), GetParam().expected);
}

// Sections join by their number, not by where they appear, and stop at the first missing number:
// name*0=a; name*2=c gives "a". Sections without *0 leave the plain value, and an extended value
// beats a plain one. In "bad_percent_kept", %25 becomes % while %zz stays as written, giving
// "100%%zz". Without the two apostrophes, the whole value is percent text with no charset, so
// plain%41 gives "plainA".
INSTANTIATE_TEST_SUITE_P(
    Rfc2231, ExtendedParameters,
    ::testing::Values(ParamCase{"plain_value_still_read", " attachment; filename=\"f.txt\"", "filename", "f.txt"},
                      ParamCase{"charset_and_percent", " attachment; filename*=utf-8''na%C3%AFve.txt", "filename",
                                "na\xc3\xafve.txt"},
                      ParamCase{"language_given", " attachment; filename*=UTF-8'en'a%20b", "filename", "a b"},
                      ParamCase{"other_charset_converted", " a/b; name*=koi8-r''%F0%D2%C9.bin", "name",
                                "\xd0\x9f\xd1\x80\xd0\xb8.bin"},
                      ParamCase{"latin1_keeps_its_bytes", " a/b; name*=iso-8859-1''caf%E9", "name", "caf\xe9"},
                      ParamCase{"sections_joined_in_order",
                                " a; filename*1*=%E8%AA%9E.txt; filename*0*=utf-8''%E6%97%A5%E6%9C%AC", "filename",
                                "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"},
                      ParamCase{"unencoded_sections", " a; filename*0=\"long \"; filename*1=\"name.txt\"", "filename",
                                "long name.txt"},
                      ParamCase{"sections_stop_at_a_gap", " a; name*0=a; name*2=c", "name", "a"},
                      ParamCase{"sections_without_the_first_leave_the_plain_value",
                                " a; filename=\"f.txt\"; filename*1=\"x\"", "filename", "f.txt"},
                      ParamCase{"extended_wins_over_plain", " a; filename=\"old.txt\"; filename*=utf-8''new.txt",
                                "filename", "new.txt"},
                      ParamCase{"name_star_is_not_filename", " a; filename*=utf-8''f.txt", "name", ""},
                      ParamCase{"bad_percent_kept", " a; name*=utf-8''100%25%zz", "name", "100%%zz"},
                      ParamCase{"without_quotes_marks_no_charset", " a; name*=plain%41", "name", "plainA"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainValue, IsTheTextBeforeTheFirstSemicolon)
{
    // Blanks around the main value are trimmed on both sides, and the value stops at the first
    // semicolon.
    EXPECT_EQ(MainValue(" attachment; filename=x"), "attachment");
    EXPECT_EQ(MainValue(" text/plain "), "text/plain");
}

TEST(PlainFileName, KeepsOnlyAPlainNameInsideTheFolder)
{
    EXPECT_EQ(PlainFileName("report.pdf"), "report.pdf");
    EXPECT_EQ(PlainFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(PlainFileName("/etc/cron.d/x"), "x");
    EXPECT_EQ(PlainFileName("C:\\Windows\\evil.exe"), "evil.exe");
    EXPECT_EQ(PlainFileName(".."), "");
    EXPECT_EQ(PlainFileName("dir/"), "");
    EXPECT_EQ(PlainFileName(std::string("a\nb\0c", 5)), "abc");
}

TEST(OutgoingAddresses, AsciiFormsForAHeloSession)
{
    // Each row pairs an address with its expected ASCII form, or nullopt when there is none. An
    // 8-bit domain becomes its xn-- form, but an 8-bit local part, or 8-bit text without an @, has
    // no ASCII form. In the last row the @ inside the quoted local part is not where the split
    // happens.
    const struct {
        const char* name;
        std::string address;
        std::optional<std::string> ascii;
    } rows[] = {
        {"7-bit as it is", "Bob.Doe@Example.ORG", "Bob.Doe@Example.ORG"},
        {"a domain in another script",
         "bob@b\xc3\xbc"
         "cher.example",
         "bob@xn--bcher-kva.example"},
        {"a local part in another script", "j\xc3\xbcrgen@example.test", std::nullopt},
        {"8-bit without an @", "j\xc3\xbcrgen", std::nullopt},
        {"the last @ starts the domain",
         "\"a@b\"@m\xc3\xbc"
         "nchen.example",
         "\"a@b\"@xn--mnchen-3ya.example"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AsciiAddress(r.address), r.ascii) << r.name;
}

TEST(OutgoingAddresses, AMessageIdIsNewEachTimeAndNamesTheSendersDomain)
{
    // The literal is split after \xbc because a following 'c' is a hex digit and would otherwise
    // extend the escape into one out-of-range byte.
    const std::string a = NewMessageId(
        "ann@b\xc3\xbc"
        "cher.example");
    const std::string b = NewMessageId(
        "ann@b\xc3\xbc"
        "cher.example");
    // Two calls with the same address must differ. The id is wrapped in angle brackets, ends with
    // the domain's ASCII form, and holds no blank or line break.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with("<") && a.ends_with("@xn--bcher-kva.example>")) << a;
    EXPECT_EQ(a.find_first_of(" \t\r\n"), std::string::npos) << a;
    // Without a domain fit for it, the host's name stands there.
    for (const std::string address : {"", "ann", "ann@", "ann@[10.0.0.1]", "ann@a..b"}) {
        // The inputs are: empty, no @, nothing after @, a bracketed literal and an empty label.
        // None may leak into the id, and at least one byte must sit between the @ and the closing
        // '>'. For example, "x@h>" has @ at index 1, and 1 + 2 = 3 < 4 holds.
        const std::string id = NewMessageId(address);
        EXPECT_EQ(id.find("@["), std::string::npos) << id;
        EXPECT_EQ(id.find(".."), std::string::npos) << id;
        EXPECT_TRUE(id.ends_with(">") && id.find('@') != std::string::npos && id.find('@') + 2 < id.size()) << id;
    }
}

} // namespace
