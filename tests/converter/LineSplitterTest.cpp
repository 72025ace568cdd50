#include "converter/LineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
    const char* Name;
    std::string Input;
    LineSplitter::Options Options;
    std::string Expected; // lines as "[line]", a break as "|"
};

std::string Split(const SplitCase& c, std::size_t chunk)
{
    std::string out;
    LineSplitter splitter(c.Options);
    splitter.OnLine = [&](std::string_view line) { out += "[" + std::string(line) + "]"; };
    splitter.OnBreak = [&](std::int64_t position) { out += "|" + std::to_string(position); };
    for (std::size_t at = 0; at < c.Input.size(); at += chunk)
        splitter.Feed(std::string_view(c.Input).substr(at, chunk));
    splitter.Finish();
    return out;
}

const LineSplitter::Options Plain{};
const LineSplitter::Options AtNul{.HasBreak = true, .BreakByte = '\0', .DropNul = false};
const LineSplitter::Options AtCtrlZ{.HasBreak = true, .BreakByte = '\x1a', .DropNul = true};
const LineSplitter::Options NoNul{.HasBreak = false, .BreakByte = 0, .DropNul = true};

using namespace std::string_literals;

const SplitCase Cases[] = {
    {"crlf-lines", "a\r\nb\r\n", Plain, "[a][b]"},
    {"lf-lines", "a\nb\n", Plain, "[a][b]"},
    {"cr-lines", "a\rb\r", Plain, "[a][b]"},
    {"mixed-ends", "a\r\nb\nc\rd", Plain, "[a][b][c][d]"},
    {"cr-cr-is-an-empty-line", "a\r\rb", Plain, "[a][][b]"},
    {"lf-cr-is-an-empty-line", "a\n\rb", Plain, "[a][][b]"},
    {"empty-lines-kept", "\r\n\r\nx\r\n\r\n", Plain, "[][][x][]"},
    {"unterminated-last-line-kept", "a\r\nlast", Plain, "[a][last]"},
    {"ctrl-z-is-a-character",
     "a\x1a"
     "b\r\n",
     Plain,
     "[a\x1a"
     "b]"},
    {"nul-break-ends-text", "a\r\nb\r\n\0c\r\n\0"s, AtNul, "[a][b]|6[c]|10"},
    {"nul-break-after-unterminated-line", "a\r\nb\0c"s, AtNul, "[a][b]|4[c]"},
    {"two-nuls-empty-text", "a\r\n\0\0"s, AtNul, "[a]|3|4"},
    {"cr-before-nul-then-lf", "a\r\0\nb"s, AtNul, "[a]|2[][b]"},
    {"ctrl-z-break-keeps-last-line", "x\r\ny\x1az\x1a", AtCtrlZ, "[x][y]|4[z]|6"},
    {"nul-dropped-in-line", "a\0b\r\n\0\r\n"s, NoNul, "[ab][]"},
    {"nul-only-line-is-empty", "\0"s, NoNul, ""},
    {"long-lines", "abcdefghijklmnopq\r\nrstuvwxyz0123456789\nABCDEFGH\rIJKLMNOPQRSTUVWXYZ", Plain,
     "[abcdefghijklmnopq][rstuvwxyz0123456789][ABCDEFGH][IJKLMNOPQRSTUVWXYZ]"},
    {"tabs-and-high-bytes", "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xFF\n\ta\tb\tc\td\te\tf\n", Plain,
     "[\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xFF][\ta\tb\tc\td\te\tf]"},
    {"break-deep-in-long-text", "From: someone@example.org\r\nlong body line here\x1anext text line\r\n", AtCtrlZ,
     "[From: someone@example.org][long body line here]|46[next text line]"},
};

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

// Every chunk size gives what one whole chunk gives.
TEST_P(LineSplitterTest, SameLinesInEveryChunkSize)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(Split(c, c.Input.size() + 1), c.Expected);
    for (std::size_t chunk = 1; chunk <= c.Input.size(); ++chunk)
        EXPECT_EQ(Split(c, chunk), c.Expected) << "chunk " << chunk;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSplitterTest, ::testing::ValuesIn(Cases), [](const auto& info) {
    std::string name = info.param.Name;
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
});

} // namespace
