#include "platform/Charsets.h"

#include <gtest/gtest.h>

namespace {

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
