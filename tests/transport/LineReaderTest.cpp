/*
 * Checks that LineReader splits a byte stream into CRLF-ended lines and hands each to a callback.
 * The Lines helper replays one input at every chunk size to show that the lines do not depend on
 * where chunks end. The other cases cover the unfinished remainder, stopping from the callback,
 * the length limit, and splitting overlong lines, where Continues marks each piece after the
 * first.
 */
#include "transport/LineReader.h"

#include <gtest/gtest.h>

namespace {

// Feeds input in slices of chunk bytes to a reader with a 64-byte limit. It stops at the first
// result other than Ok, which is written to last when given. A trailing piece without CRLF is not
// returned.
std::vector<std::string> Lines(const std::string& input, std::size_t chunk, LineReader::Result* last = nullptr)
{
    LineReader r(64);
    std::vector<std::string> out;
    LineReader::Result res = LineReader::Result::Ok;
    for (std::size_t i = 0; i < input.size() && res == LineReader::Result::Ok; i += chunk)
        res = r.Feed(std::string_view(input).substr(i, chunk), [&](std::string_view l) {
            out.emplace_back(l);
            return true;
        });
    if (last)
        *last = res;
    return out;
}

TEST(LineReader, EveryChunkSizeGivesTheSameLines)
{
    using namespace std::string_literals;
    // Only CRLF ends a line. A lone CR, a lone LF and a NUL stay inside the line, and "tail"
    // without a break is not emitted. The s suffix and the explicit length 10 keep the NUL in both
    // strings.
    const std::string input = "one\r\n\r\ntw\ro\r\nNUL\0inside\r\nbare\nlf\r\ntail"s;
    const std::vector<std::string> expected = {"one", "", "tw\ro", std::string("NUL\0inside", 10), "bare\nlf"};
    for (std::size_t chunk = 1; chunk <= input.size(); ++chunk)
        EXPECT_EQ(Lines(input, chunk), expected) << "chunk size " << chunk;
}

TEST(LineReader, KeepsTheRemainderAfterTheLastLineBreak)
{
    LineReader r(64);
    r.Feed("ab\r\ncd\r", [](std::string_view) { return true; });
    EXPECT_EQ(r.Remainder(), "cd\r");
}

TEST(LineReader, StopsWhenTheHandlerSaysSo)
{
    LineReader r(64);
    int calls = 0;
    auto res = r.Feed("a\r\nb\r\nc\r\n", [&](std::string_view) { return ++calls < 2; });
    EXPECT_EQ(res, LineReader::Result::Stopped);
    EXPECT_EQ(calls, 2);
}

TEST(LineReader, ALineOverTheLimitEndsTheReading)
{
    LineReader::Result res;
    // 65 bytes with no break exceed the limit of 64, while 64 bytes followed by CRLF pass. The
    // limit therefore counts the line without its CRLF.
    Lines(std::string(65, 'x'), 7, &res);
    EXPECT_EQ(res, LineReader::Result::LineTooLong);
    Lines(std::string(64, 'x') + "\r\n", 7, &res);
    EXPECT_EQ(res, LineReader::Result::Ok);
}

TEST(LineReader, SplitsAnOverLongLineTheSameWayInEveryChunkSize)
{
    using namespace std::string_literals;
    const std::string input = "short\r\n0123456789ABCDEFGHIJ\r\n.\r\n12345678\r\n123456789\r\n"s;
    // Each piece with a mark: "+" for the rest of a split line.
    const std::vector<std::string> expected = {"short", "01234567", "+89ABCDEF", "+GHIJ",
                                               ".",     "12345678", "12345678",  "+9"};
    for (std::size_t chunk = 1; chunk <= input.size(); ++chunk) {
        LineReader r(8, LineReader::Overlong::Split);
        std::vector<std::string> out;
        for (std::size_t i = 0; i < input.size(); i += chunk)
            EXPECT_EQ(r.Feed(std::string_view(input).substr(i, chunk),
                             [&](std::string_view l) {
                                 out.push_back((r.Continues() ? "+" : "") + std::string(l));
                                 return true;
                             }),
                      LineReader::Result::Ok);
        EXPECT_EQ(out, expected) << "chunk size " << chunk;
    }
}

} // namespace
