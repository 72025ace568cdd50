/*
 * Tests the Base64 decoder, fed wire text in every chunk size and through named lenient cases. It
 * also tests the quoted-printable decoder, fed one line at a time, including flushing its pending
 * soft-broken line at the end.
 */
#include "transport/Base64Decoder.h"
#include "transport/QuotedPrintableDecoder.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <random>

namespace {

// Feeds pieces of at most chunk bytes, the last possibly shorter; Finish hands over whatever an
// incomplete group still holds.
std::string DecodeInChunks(const std::string& text, std::size_t chunk)
{
    Base64Decoder d;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += chunk)
        d.Feed(std::string_view(text).substr(i, chunk), out);
    d.Finish(out);
    return out;
}

TEST(Base64Decoder, EveryChunkSizeGivesTheBytesQtEncoded)
{
    // A fixed seed gives the same bytes each run, so a failing length and chunk size can be
    // repeated.
    std::mt19937 rng(7);
    std::string data(1000, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    // Lengths 0 to 3 cover each count of leftover bytes; 57 bytes make exactly 76 characters, one
    // full line, and 58 spill one group onto a second line.
    for (std::size_t len : {0u, 1u, 2u, 3u, 57u, 58u, 1000u}) {
        std::string original = data.substr(0, len);
        QByteArray b64 = QByteArray::fromStdString(original).toBase64();
        std::string wire;
        // Lines of 76 characters, each ending in CRLF, so chunk edges fall inside groups, inside
        // line ends and across lines.
        for (qsizetype i = 0; i < b64.size(); i += 76)
            wire += b64.mid(i, 76).toStdString() + "\r\n";
        // Sizes reach 80, past a whole 78-byte wire line, so some chunks span a complete line.
        for (std::size_t chunk = 1; chunk <= 80; ++chunk)
            ASSERT_EQ(DecodeInChunks(wire, chunk), original) << "length " << len << " chunk " << chunk;
    }
}

struct B64Case {
    const char* name;
    std::string input;
    std::string bytes;
};

class Base64Cases : public ::testing::TestWithParam<B64Case> {};

TEST_P(Base64Cases, Decodes)
{
    // 1000 passes each input in one piece; 1 feeds it one byte at a time.
    EXPECT_EQ(DecodeInChunks(GetParam().input, 1000), GetParam().bytes);
    EXPECT_EQ(DecodeInChunks(GetParam().input, 1), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Lenient, Base64Cases,
    ::testing::Values(B64Case{"groups_carry_across_lines", "QU\r\nJD\r\n", "ABC"}, B64Case{"one_pad", "QUI=", "AB"},
                      B64Case{"two_pads", "QQ==", "A"}, B64Case{"missing_pads", "QUI", "AB"},
                      B64Case{"junk_skipped", "Q*U!J\tD", "ABC"}, B64Case{"lone_char_dropped", "QUJDR", "ABC"},
                      B64Case{"data_ends_at_the_padding", "QQ==QQ==", "A"},
                      B64Case{"text_after_the_padding_is_no_data", "Cg== ignored\r\nmore\r\n", "\n"},
                      B64Case{"one_pad_ends_a_group_of_three", "QUI=QUJD", "AB"},
                      B64Case{"stray_pad_before_a_group_is_skipped", "=QUJD", "ABC"},
                      B64Case{"stray_pad_after_one_char_is_skipped", "Q=UJD", "ABC"}),
    [](const auto& info) { return std::string(info.param.name); });

struct QPCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> decoded; // each complete line
};

class QuotedPrintableCases : public ::testing::TestWithParam<QPCase> {};

TEST_P(QuotedPrintableCases, Decodes)
{
    QuotedPrintableDecoder d;
    std::vector<std::string> out;
    for (const std::string& l : GetParam().lines) {
        std::string line;
        // True only for a completed line; a trailing "=" keeps the text pending, so "ab=" then
        // "cd" give the single line "abcd".
        if (d.DecodeLine(l, line))
            out.push_back(line);
    }
    // A soft break on the last line leaves text with no line to join; pending_flushed_at_end
    // expects it to be taken here.
    if (d.HasPending())
        out.push_back(d.TakePending());
    EXPECT_EQ(out, GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc2045, QuotedPrintableCases,
    ::testing::Values(
        QPCase{"escape_gives_byte", {"=41b"}, {"Ab"}}, QPCase{"soft_break_joins", {"ab=", "cd"}, {"abcd"}},
        QPCase{"soft_break_with_trailing_blank", {"ab=  ", "cd"}, {"abcd"}},
        QPCase{"trailing_blanks_dropped", {"ab  "}, {"ab"}}, QPCase{"lower_case_hex", {"=c3=a9"}, {"\xc3\xa9"}},
        QPCase{"bad_escape_kept", {"a=XYb"}, {"a=XYb"}}, QPCase{"cut_escape_kept", {"a=4"}, {"a=4"}},
        QPCase{"pending_flushed_at_end", {"ab="}, {"ab"}}, QPCase{"encoded_line_break", {"a=0D=0Ab"}, {"a\r\nb"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
