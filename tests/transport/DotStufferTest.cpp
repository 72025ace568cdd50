/*
 * Tests the dot stuffer that prepares text to end with the end-of-data line. Each named case is
 * fed whole and in every chunk size and must give the same wire. The static helpers IsEndLine and
 * Unstuff are checked on their own, and a stuffed text is read back line by line to its end line.
 */
#include "transport/DotStuffer.h"

#include <gtest/gtest.h>

namespace {

struct StuffCase {
    const char* name;
    std::string input;
    std::string wire; // stuffed data and the end of data
};

class DotStuffing : public ::testing::TestWithParam<StuffCase> {};

TEST_P(DotStuffing, WholeAndInEveryChunkSizeGiveTheSameWire)
{
    const StuffCase& c = GetParam();
    // Sizes run to one past the length, so the last size passes the input in one call; the empty
    // case still runs once, with no Stuff call and only EndOfData.
    for (std::size_t chunk = 1; chunk <= c.input.size() + 1; ++chunk) {
        DotStuffer s;
        std::string out;
        for (std::size_t i = 0; i < c.input.size(); i += chunk)
            out += s.Stuff(std::string_view(c.input).substr(i, chunk));
        // EndOfData comes last; by the cases it completes an unfinished last line, so "abc" gives
        // "abc\r\n.\r\n", while "abc\r" gives "abc\r\r\n.\r\n" because a lone CR does not end a
        // line.
        out += s.EndOfData();
        EXPECT_EQ(out, c.wire) << "chunk size " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndOfTextCases, DotStuffing,
    ::testing::Values(
        StuffCase{"empty", "", ".\r\n"}, StuffCase{"plain_line", "abc\r\n", "abc\r\n.\r\n"},
        StuffCase{"dot_first_byte", ".x\r\n", "..x\r\n.\r\n"},
        StuffCase{"single_dot_line", "a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n"},
        StuffCase{"dot_after_bare_lf_untouched", "a\n.b\r\n", "a\n.b\r\n.\r\n"},
        StuffCase{"dot_after_bare_cr_untouched", "a\r.b\r\n", "a\r.b\r\n.\r\n"},
        StuffCase{"no_final_crlf", "abc", "abc\r\n.\r\n"}, StuffCase{"ends_in_cr", "abc\r", "abc\r\r\n.\r\n"},
        StuffCase{"two_dots", "..\r\n", "...\r\n.\r\n"}, StuffCase{"dot_inside_line", "a.b\r\n", "a.b\r\n.\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DotUnstuffing, RemovesOneLeadingDotAndKnowsTheEnd)
{
    EXPECT_TRUE(DotStuffer::IsEndLine("."));
    EXPECT_FALSE(DotStuffer::IsEndLine(".."));
    EXPECT_FALSE(DotStuffer::IsEndLine(""));
    EXPECT_EQ(DotStuffer::Unstuff(".."), ".");
    EXPECT_EQ(DotStuffer::Unstuff("..x"), ".x");
    EXPECT_EQ(DotStuffer::Unstuff("x."), "x.");
    EXPECT_EQ(DotStuffer::Unstuff(""), "");
}

TEST(DotStuffing, RoundTripsThroughUnstuffing)
{
    // Starts with a one-dot line and holds lines of one, two and three dots, each of which must be
    // stuffed and restored.
    std::string text = ".\r\n..\r\n.a\r\nb\r\n...\r\n";
    DotStuffer s;
    std::string wire = s.Stuff(text) + s.EndOfData();
    std::string back;
    std::size_t pos = 0;
    for (;;) {
        // The wire ends in "\r\n.\r\n", so each search finds a line end before the end line is
        // reached.
        std::size_t end = wire.find("\r\n", pos);
        std::string_view line(wire.data() + pos, end - pos);
        pos = end + 2;
        if (DotStuffer::IsEndLine(line))
            break;
        back += std::string(DotStuffer::Unstuff(line)) + "\r\n";
    }
    EXPECT_EQ(back, text);
    // Nothing may follow the end line.
    EXPECT_EQ(pos, wire.size());
}

} // namespace
