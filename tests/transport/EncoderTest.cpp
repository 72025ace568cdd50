/*
 * Tests the mail encoders and header helpers. Base64 and quoted-printable output is checked
 * against fixed examples and by round trips through the matching decoders. The file also covers
 * uuencode line layout, RFC 2047 header words, display-name quoting, header folding, date
 * formatting, SMTP reply gathering and the packed attachment record.
 */
#include "transport/Base64Decoder.h"
#include "transport/Base64Encoder.h"
#include "transport/EncodedWords.h"
#include "transport/HeaderLines.h"
#include "transport/MailDate.h"
#include "transport/QuotedPrintableDecoder.h"
#include "transport/QuotedPrintableEncoder.h"
#include "transport/SmtpReplyReader.h"
#include "store/records/TSendAttachment.h"
#include "transport/UUEncoder.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <random>

namespace {

std::string RandomBytes(std::size_t n, unsigned seed)
{
    // Seeded, so each size gets the same bytes on every run.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

TEST(Base64Encoder, LinesOf76AndPads)
{
    std::string out;
    EncodeBase64Lines("abc", out);
    EXPECT_EQ(out, "YWJj\r\n");
    out.clear();
    // The first 57 bytes fill one 76-character line; the remaining byte becomes "eA==" on a second
    // line, for 76 + 2 + 4 + 2 = 84 bytes.
    EncodeBase64Lines(std::string(58, 'x'), out);
    ASSERT_EQ(out.size(), 76u + 2 + 4 + 2);
    EXPECT_EQ(out.substr(78), "eA==\r\n");
}

TEST(Base64Encoder, RoundTripsThroughTheDecoder)
{
    // Sizes on both sides of 57 bytes, one full line, plus a large input cover short, exact and
    // many-line output; each size is its own seed.
    for (std::size_t n : {0u, 1u, 2u, 56u, 57u, 1000u, 100000u}) {
        std::string data = RandomBytes(n, static_cast<unsigned>(n));
        std::string wire;
        EncodeBase64Lines(data, wire);
        std::string back;
        Base64Decoder d;
        d.Feed(wire, back);
        d.Finish(back);
        EXPECT_EQ(back, data) << n;
    }
}

TEST(QuotedPrintableEncoder, EncodesBlanksAndLineEndsAndBreaksSoftly)
{
    QuotedPrintableEncoder e;
    std::string out;
    e.Encode("a b\r\n=", out);
    // Blank, CR, LF and "=" are all escaped as =XX, so raw line ends in the data never reach the
    // wire as line ends.
    EXPECT_EQ(out, "a=20b=0D=0A=3D");
    out.clear();
    // Reset starts the line count afresh, so the 80-byte run begins on an empty line.
    e.Reset();
    e.Encode(std::string(80, 'x'), out);
    EXPECT_EQ(out, std::string(71, 'x') + "=\r\n" + std::string(9, 'x'));
}

TEST(QuotedPrintableEncoder, LinesStayShortAndRoundTripAcrossBlocks)
{
    std::string data = RandomBytes(20000, 5);
    QuotedPrintableEncoder e;
    std::string wire;
    for (std::size_t i = 0; i < data.size(); i += 2048)
        e.Encode(std::string_view(data).substr(i, 2048), wire);
    // The encoder's output can end mid-line; a closing soft break leaves that line pending for
    // TakePending and adds no bytes.
    wire += "=\r\n";
    QuotedPrintableDecoder d;
    std::string back, line;
    std::size_t pos = 0;
    while (pos < wire.size()) {
        std::size_t end = wire.find("\r\n", pos);
        // Each line stays within 76 characters, CRLF excluded, even where 2048-byte blocks meet.
        ASSERT_LE(end - pos, 76u);
        if (d.DecodeLine(std::string_view(wire).substr(pos, end - pos), line))
            back += line;
        pos = end + 2;
    }
    back += d.TakePending();
    EXPECT_EQ(back, data);
}

TEST(UUEncoder, FullAndShortLines)
{
    std::string out;
    // 45 bytes fill one line: the length character 'M' (32 + 45), 60 encoded characters and CRLF.
    UUEncodeBlock(std::string(45, 'a'), out);
    EXPECT_EQ(out.size(), 1u + 60 + 2);
    EXPECT_EQ(out[0], 'M');
    out.clear();
    // 59 bytes give a full 63-byte line, then a second line whose length character, at index 63,
    // stands for 14.
    UUEncodeBlock(std::string(45 + 14, 'a'), out);
    EXPECT_EQ(out[63], '.'); // 14 bytes: the length character 32 + 14
    out.clear();
    UUEncodeBlock("Cat", out);
    // Three bytes give the length character "#" (32 + 3) and one group of four.
    EXPECT_EQ(out, "#0V%T\r\n");
}

struct WordCase {
    const char* name;
    std::string value;
    std::string wire;
};

class HeaderWordEncoding : public ::testing::TestWithParam<WordCase> {};

TEST_P(HeaderWordEncoding, Encodes) { EXPECT_EQ(EncodeHeaderWord(GetParam().value), GetParam().wire); }

INSTANTIATE_TEST_SUITE_P(
    Rfc2047, HeaderWordEncoding,
    ::testing::Values(WordCase{"seven_bit_unchanged", "Hello, world", "Hello, world"},
                      WordCase{"utf8_word", "abc\xc3\xa9", "=?UTF-8?Q?abc=C3=A9?="},
                      WordCase{"latin1_byte_becomes_utf8", "abc\xe9", "=?UTF-8?Q?abc=C3=A9?="},
                      WordCase{"underscore_and_blank", "a_b c\xc3\xa9", "=?UTF-8?Q?a=5Fb_c=C3=A9?="},
                      WordCase{"specials_encoded", "x,(y)\xc3\xa9", "=?UTF-8?Q?x=2C=28y=29=C3=A9?="},
                      WordCase{"line_breaks_blanked", "a\r\nb", "a  b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderWordEncoding, LongValuesBecomeSeveralShortWordsOnCharacterBoundaries)
{
    std::string value;
    for (int i = 0; i < 60; ++i)
        value += "\xc3\xa9";
    // 60 two-byte characters, 120 bytes, are too long for one encoded word and must be split.
    std::string wire = EncodeHeaderWord(value);
    std::size_t pos = 0;
    std::string decoded = DecodeHeaderWords(wire);
    EXPECT_EQ(decoded, value);
    while (pos < wire.size()) {
        std::size_t end = wire.find(' ', pos);
        if (end == std::string::npos)
            end = wire.size();
        EXPECT_LE(end - pos, 75u);
        // Every character is two bytes, so an even count per word shows no character was split
        // between words.
        EXPECT_EQ(DecodeHeaderWords(wire.substr(pos, end - pos)).size() % 2, 0u);
        pos = end + 1;
    }
}

TEST(HeaderLines, DisplayNamesWithSpecialsAreQuoted)
{
    // A comma forces quoting, inner quotes get backslashes, a plain name stays bare, and an empty
    // name leaves only the address.
    EXPECT_EQ(NameAndAddress("Doe, John", "j@x"), "\"Doe, John\" <j@x>");
    EXPECT_EQ(NameAndAddress("Say \"hi\"", "j@x"), "\"Say \\\"hi\\\"\" <j@x>");
    EXPECT_EQ(NameAndAddress("John Doe", "j@x"), "John Doe <j@x>");
    EXPECT_EQ(NameAndAddress("", "j@x"), "j@x");
}

TEST(HeaderLines, LongLinesFoldAtBlanksAndAreNeverCut)
{
    std::string line = "Subject: " + std::string(50, 'a') + " " + std::string(50, 'b') + " c";
    std::string folded = FoldHeaderLine(line);
    // Folding happens at the first blank, and the continuation line starts with that blank.
    EXPECT_EQ(folded, "Subject: " + std::string(50, 'a') + "\r\n " + std::string(50, 'b') + " c");
    std::string unbreakable = "X: " + std::string(200, 'z');
    // The only blank follows "X:", and the line is kept whole instead of being folded there or
    // cutting the 200-character word.
    EXPECT_EQ(FoldHeaderLine(unbreakable), unbreakable);
}

TEST(MailDate, UsesEnglishNamesWhateverTheLocale)
{
    // A German default locale would give German day and month names to any formatter that used it;
    // the C locale is restored at the end, and the EXPECTs let that reset run even on failure.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QDateTime when(QDate(2026, 3, 1), QTime(9, 5, 7), QTimeZone(3600));
    EXPECT_EQ(FormatMailDate(when), "Sun, 1 Mar 2026 09:05:07 +0100");
    // An offset of -5 * 3600 - 1800 = -19800 seconds prints as "-0530".
    QDateTime west(QDate(2026, 12, 15), QTime(23, 0, 0), QTimeZone(-5 * 3600 - 1800));
    EXPECT_EQ(FormatMailDate(west), "Tue, 15 Dec 2026 23:00:00 -0530");
    QLocale::setDefault(QLocale::c());
}

struct ReplyCase {
    const char* name;
    std::vector<std::string> lines;
    int code; // of the completed reply, -1 when still incomplete
};

class ReplyReading : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReading, Gathers)
{
    SmtpReplyReader r;
    // Stays -1 unless a line completes a reply; the malformed cases expect 0, so they also finish
    // a reply, with code 0.
    int code = -1;
    for (const std::string& l : GetParam().lines)
        if (r.Line(l) == SmtpReplyReader::Result::Complete)
            code = r.Reply().Code;
    EXPECT_EQ(code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc5321, ReplyReading,
    ::testing::Values(ReplyCase{"single_line", {"250 ok"}, 250}, ReplyCase{"code_alone", {"354"}, 354},
                      ReplyCase{"multi_line_read_whole", {"220-a", "220-b", "220 c"}, 220},
                      ReplyCase{"multi_line_unfinished", {"250-a", "250-b"}, -1},
                      ReplyCase{"no_digits_is_malformed", {"hello"}, 0}, ReplyCase{"empty_line_is_malformed", {""}, 0},
                      ReplyCase{"two_digits_is_malformed", {"25 ok"}, 0},
                      ReplyCase{"text_glued_to_code_is_malformed", {"250ok"}, 0},
                      ReplyCase{"code_change_is_malformed", {"250-a", "550 b"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyReading, AnEndlessReplyIsRefused)
{
    SmtpReplyReader r;
    SmtpReplyReader::Result res = SmtpReplyReader::Result::Incomplete;
    // Up to 10000 lines of 104 characters; the loop stops at the first result other than
    // Incomplete, which must be TooLarge.
    for (int i = 0; i < 10000 && res == SmtpReplyReader::Result::Incomplete; ++i)
        res = r.Line("250-" + std::string(100, 'x'));
    EXPECT_EQ(res, SmtpReplyReader::Result::TooLarge);
}

TEST(TSendAttachment, RecordRoundTripsInItsPackedLayout)
{
    TSendAttachment a{"n\xc3\xa9.txt", aeUUEncode, "text/plain", "inline", "desc", "/home/u/file.txt"};
    TSendAttachment::Bytes b = a.Encode();
    EXPECT_EQ(b.size(), 881u);
    EXPECT_EQ(b[256], aeUUEncode);
    EXPECT_EQ(b[257], 10); // length byte of the content type
    // Decoding the packed bytes must give back a record equal to the one encoded.
    EXPECT_EQ(TSendAttachment::Decode(b.data()), a);
}

} // namespace
