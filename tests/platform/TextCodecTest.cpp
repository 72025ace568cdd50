/*
 * Checks the conversion between stored bytes and on-screen text, the byte-level cut to a size
 * limit, and the splitting and joining of lines. Bytes that form valid UTF-8 are shown as that
 * text. Otherwise each byte becomes one character through the single-byte table that the cp1252
 * cases exercise. CutToCapacity shortens to a byte count without splitting a UTF-8 sequence. Lines
 * split on any break are joined back with CRLF.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, BytesToScreen)
{
    struct Case {
        const char* name;
        std::string bytes;
        QString screen;
    };
    // The case names tell what each input exercises. The invalid UTF-8 cases (overlong, surrogate
    // and truncated) expect one character per input byte rather than a replacement mark.
    const Case cases[] = {
        {"ascii", "Hello", "Hello"},
        {"utf8-two-byte", "caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9")},
        {"utf8-four-byte", "\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"latin1-e-acute", "caf\xE9", QString::fromUtf8("caf\xC3\xA9")},
        {"cp1252-euro", "\x80 5", QString::fromUtf8("\xE2\x82\xAC 5")},
        {"cp1252-quotes", "\x93hi\x94", QString::fromUtf8("\xE2\x80\x9Chi\xE2\x80\x9D")},
        {"cp1252-unassigned-kept", "\x81", QString(QChar(0x81))},
        {"overlong-slash", "\xC0\xAF", QString::fromUtf8("\xC3\x80\xC2\xAF")},
        {"surrogate", "\xED\xA0\x80", QString::fromUtf8("\xC3\xAD\xC2\xA0\xE2\x82\xAC")},
        {"truncated-sequence", "a\xC3", QString::fromUtf8("a\xC3\x83")},
        {"nul-kept", std::string("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesToScreen(c.bytes), c.screen) << c.name;
}

TEST(TextCodec, ScreenTextIsStoredAsUtf8)
{
    EXPECT_EQ(ScreenToBytes(QString::fromUtf8("\xC5\xBD"
                                              "elvik")),
              "\xC5\xBD"
              "elvik");
    // A round trip through the stored form gives back the same text.
    EXPECT_EQ(BytesToScreen(ScreenToBytes(QString::fromUtf8("\xE2\x82\xAC"))), QString::fromUtf8("\xE2\x82\xAC"));
}

TEST(TextCodec, CutBacksOffToACharacterBoundary)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t capacity;
        std::string expected;
    };
    // A cut that would land inside a UTF-8 sequence drops the whole sequence, so "ab" plus a
    // two-byte character at capacity 3 leaves "ab". Bytes that are not UTF-8, as in the latin1
    // case, are cut at exactly the capacity.
    const Case cases[] = {
        {"fits", "abc", 5, "abc"},
        {"plain-cut", "abcdef", 3, "abc"},
        {"before-split-two-byte", "ab\xC3\xA9", 3, "ab"},
        {"whole-two-byte", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
        {"before-split-four-byte", "a\xF0\x9F\x98\x80", 4, "a"},
        {"latin1-cut-anywhere", "ab\xE9\xE9", 3, "ab\xE9"},
        {"zero", "abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutToCapacity(c.bytes, c.capacity), c.expected) << c.name;
}

#include "platform/TextFile.h"

TEST(TextFile, LinesEndAtAnyBreakAndAreWrittenWithCrLf)
{
    // CRLF, LF and CR each end a line.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A break at the very end opens no extra empty line.
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    // LF followed by CR counts as two breaks, so an empty line lies between them.
    EXPECT_EQ(SplitLines("a\n\rb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitLines("").empty());
    // Every line, the last included, is written with a CRLF after it, and an empty list gives an
    // empty string.
    EXPECT_EQ(JoinLines({"x", ""}), "x\r\n\r\n");
    EXPECT_EQ(JoinLines({}), "");
}
