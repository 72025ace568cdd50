/*
 * Checks the charset layer against known byte and UTF-8 pairs. CharsetToUtf8 gives no value for
 * charsets already readable as they are and for unknown labels, and IsKnownCharset must agree with
 * what it serves. CharsetLinesToUtf8 converts each line on its own. Every label in
 * CharsetLabelTable must map through IconvNameOfLabel to a name the system iconv can open.
 * TextStreamToUtf8 is checked for wide-text bodies fed in pieces of every size.
 */
#include "platform/Charsets.h"

#include "platform/CharsetLabels.h"
#include "platform/TextStreamToUtf8.h"

#include <iconv.h>

#include <gtest/gtest.h>

namespace {

// Concatenates `piece` `times` times; zero times gives an empty string.
std::string Repeated(const std::string& piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(Charsets, ConvertsMailCharsetsToUtf8)
{
    struct Case {
        const char* name;
        const char* charset;
        std::string bytes;
        std::string utf8;
    };
    // Each case must convert, give exactly the expected UTF-8, and have its label reported as
    // known. The last case gives 5000 two-byte results, 10000 bytes in all.
    const Case cases[] = {
        {"iso-2022-jp-keeps-escapes", "ISO-2022-JP", "\x1b$B$3$s$K$A$O\x1b(B!",
         "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF!"},
        {"shift_jis", "shift_jis", "\x82\xb1\x82\xf1", "\xE3\x81\x93\xE3\x82\x93"},
        {"euc-jp", "EUC-JP", "\xa4\xb3\xa4\xf3", "\xE3\x81\x93\xE3\x82\x93"},
        {"ks_c_5601-alias", "ks_c_5601-1987", "\xc7\xd1\xb1\xdb", "\xED\x95\x9C\xEA\xB8\x80"},
        {"euc-kr", "euc-kr", "\xc7\xd1\xb1\xdb", "\xED\x95\x9C\xEA\xB8\x80"},
        {"gb2312", "gb2312", "\xd6\xd0\xce\xc4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"big5", "big5", "\xa4\xa4\xa4\xe5", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"koi8-r", "KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"iso-8859-2", "iso-8859-2", "\xb3\xf3\xbf", "\xC5\x82\xC3\xB3\xC5\xBC"},
        {"windows-1251", "windows-1251", "\xcf\xf0\xe8", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"invalid-byte-replaced", "shift_jis", "a\x82", "a\xEF\xBF\xBD"},
        // Windows mailers' extensions beyond JIS X 0208: NEC's row 13 and
        // the NEC-selected IBM rows.
        {"iso-2022-jp-nec-row-13", "iso-2022-jp", "\x1b$B-!2q5D\x1b(B", "\xE2\x91\xA0\xE4\xBC\x9A\xE8\xAD\xB0"},
        {"iso-2022-jp-numero-and-kabushiki", "ISO-2022-JP", "\x1b$B-b-j\x1b(B", "\xE2\x84\x96\xE3\x88\xB1"},
        {"iso-2022-jp-ibm-row-89", "iso-2022-jp", "\x1b$By!\x1b(B", "\xE7\xBA\x8A"},
        // An unmapped pair is one replacement, and the text goes on in JIS X
        // 0208, never in ASCII.
        {"iso-2022-jp-unmapped-pair-keeps-shift", "iso-2022-jp", "\x1b$B\x29\x21$3$s\x1b(Bx",
         "\xEF\xBF\xBD\xE3\x81\x93\xE3\x82\x93x"},
        {"iso-2022-jp-cut-pair-at-end", "iso-2022-jp", "\x1b$B$3$", "\xE3\x81\x93\xEF\xBF\xBD"},
        {"iso-2022-jp-jis-x-0213-plane-1", "iso-2022-jp", "\x1b$(Q$3\x1b(Bx", "\xE3\x81\x93x"},
        {"iso-2022-jp-half-width-katakana", "iso-2022-jp", "\x1b(I1\x1b(B", "\xEF\xBD\xB1"},
        {"iso-8859-8-i", "iso-8859-8-i", "\xf9\xec\xe5\xed", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"iso-8859-8-e", "ISO-8859-8-E", "\xf9\xec\xe5\xed", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"latin5-is-windows-1254", "latin5", "\x80\xfd", "\xE2\x82\xAC\xC4\xB1"},
        // The web reads this label as no text at all; mail keeps reading it.
        {"iso-2022-kr-still-read", "csiso2022kr", "\x1b$)C\x0e\x47\x51\x0f!", "\xED\x95\x9C!"},
        // Its UTF-8 form is longer than the converter's buffer: it is filled more than once.
        {"longer-than-the-buffer", "KOI8-R", std::string(5000, '\xf0'), Repeated("\xD0\x9F", 5000)},
    };
    for (const auto& c : cases) {
        const auto got = CharsetToUtf8(c.bytes, c.charset);
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, c.utf8) << c.name;
        EXPECT_TRUE(IsKnownCharset(c.charset)) << c.name;
    }
}

TEST(Charsets, ScreenCharsetsAndUnknownOnesKeepTheirBytes)
{
    // For these charsets, no value means the caller keeps the bytes as they are, yet the label
    // still counts as known. Unknown labels, the empty label, and labels with option-like or
    // path-like text give no value and are not known.
    for (const char* charset : {"utf-8", "US-ASCII", "iso-8859-1", "windows-1252"}) {
        EXPECT_FALSE(CharsetToUtf8("caf\xE9", charset).has_value()) << charset;
        EXPECT_TRUE(IsKnownCharset(charset)) << charset;
    }
    for (const char* charset : {"x-unknown-charset", "", "utf-8 --from-code=x", "../../etc"}) {
        EXPECT_FALSE(CharsetToUtf8("abc", charset).has_value()) << charset;
        EXPECT_FALSE(IsKnownCharset(charset)) << charset;
    }
}

TEST(Charsets, LinesAreConvertedEachFromTheInitialState)
{
    // The second line's ESC sequences are its own: no state is carried over.
    const auto jp = CharsetLinesToUtf8({"\x1b$B$3$s\x1b(B", "", "\x1b$BF|\x1b(B!"}, "iso-2022-jp");
    ASSERT_TRUE(jp.has_value());
    EXPECT_EQ(*jp, (std::vector<std::string>{"\xE3\x81\x93\xE3\x82\x93", "", "\xE6\x97\xA5!"}));
    // Stored lines of these are no lines of their text: they keep today's reading.
    for (const char* charset : {"utf-16", "UTF-32LE", "cp037", "utf-8", "x-unknown-charset"})
        EXPECT_FALSE(CharsetLinesToUtf8({"abc"}, charset).has_value()) << charset;
}

// Every table entry must round-trip through IconvNameOfLabel and be openable by iconv. iconv_open
// returns (iconv_t)-1 on failure, so a descriptor is closed only when it opened.
TEST(Charsets, EveryLabelOfTheTableIsServed)
{
    for (const CharsetLabel& l : CharsetLabelTable()) {
        EXPECT_EQ(IconvNameOfLabel(l.label), l.iconvName) << l.label;
        const iconv_t cd = iconv_open("UTF-8", l.iconvName);
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << l.label << " -> " << l.iconvName;
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
        EXPECT_TRUE(IsKnownCharset(l.label)) << l.label;
    }
    // Labels compare without regard to ASCII case; others pass through.
    EXPECT_EQ(IconvNameOfLabel("ISO-8859-8-I"), "ISO-8859-8");
    EXPECT_EQ(IconvNameOfLabel("x-unknown"), "x-unknown");
}

TEST(Charsets, WideTextBodiesBecomeUtf8)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        const char* charset;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"utf-16le-mark-unlabelled", "", "\xFF\xFEH\0i\0\r\0\n\0"s, "Hi\r\n"},
        {"utf-16be-mark-labelled-ascii", "us-ascii", "\xFE\xFF\0H\0i"s, "Hi"},
        {"utf-16-unmarked-little-endian", "utf-16", "T\0e\0s\0t\0"s, "Test"},
        {"utf-16-unmarked-big-endian", "UTF-16", "\0T\0e"s, "Te"},
        {"utf-16-unmarked-kana", "utf-16", "\x53\x30\x93\x30"s, "\xE3\x81\x93\xE3\x82\x93"},
        {"utf-16le-surrogate-pair", "utf-16le", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"utf-32le-mark", "", "\xFF\xFE\0\0A\0\0\0"s, "A"},
        {"utf-32-unmarked", "utf-32", "A\0\0\0\x42\x30\0\0"s, "A\xE3\x81\x82"},
        {"utf-16le-lone-surrogate", "utf-16le",
         "\x00\xDC"
         "A\0"s,
         "\xEF\xBF\xBD"
         "A"},
        {"utf-16le-cut-at-end", "utf-16le", "A\0B"s, "A\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // Fed whole and in every piece size, the text is the same.
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            // ForBody is given the charset and up to the first 4 bytes, from which it decides
            // whether the body is wide text. For shorter inputs, substr simply gives all of them.
            auto stream = TextStreamToUtf8::ForBody(c.charset, std::string_view(c.bytes).substr(0, 4));
            ASSERT_TRUE(stream) << c.name;
            std::string out;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                stream->Feed(std::string_view(c.bytes).substr(at, piece), out);
            // Finish flushes any cut trailing unit, which appears as a replacement character, as
            // the cut-at-end cases expect.
            stream->Finish(out);
            EXPECT_EQ(out, c.utf8) << c.name << " in pieces of " << piece;
        }
    }
    // Bodies that are not wide text get no stream, whatever their label.
    for (const char* charset : {"", "utf-8", "iso-8859-1", "shift_jis"})
        EXPECT_FALSE(TextStreamToUtf8::ForBody(charset, "Hi\r\n")) << charset;
}
