/*
 * Checks LineSplitter by feeding each input in every chunk size, from one byte up to the whole,
 * and comparing a transcript of its callbacks with the expected one. Lines appear bracketed and
 * each break as | plus the position OnBreak received, so one string records order and positions
 * together. The second test repeats this with TakeRuns on, using no stop byte and then 'b' and
 * 'L', and requires the same transcript.
 */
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

// runStop: lines are taken in runs where they can be, except those that begin with it.
std::string Split(const SplitCase& c, std::size_t chunk, bool runs = false, char runStop = 0)
{
    std::string out;
    LineSplitter::Options options = c.Options;
    // A zero runStop turns the stop off, so a NUL can never act as the stop byte here.
    options.HasRunStop = runStop != 0;
    options.RunStopByte = runStop;
    LineSplitter splitter(options);
    splitter.OnLine = [&](std::string_view line) { out += "[" + std::string(line) + "]"; };
    splitter.OnBreak = [&](std::int64_t position) { out += "|" + std::to_string(position); };
    splitter.TakeRuns = runs;
    // Each run is split back into its lines and checked against the options before those lines
    // join the transcript, so a passing run test shows that runs carry exactly the lines OnLine
    // would.
    splitter.OnRun = [&](std::string_view lines, std::int32_t count, bool crlf, bool lastEmpty) {
        // A run is the lines it counts, each with the one line end it names.
        const std::string end = crlf ? "\r\n" : "\n";
        std::int32_t seen = 0;
        std::string_view last;
        while (!lines.empty()) {
            const auto at = lines.find(end);
            // A failed ASSERT here leaves only this lambda, so the remaining lines go missing from
            // the transcript and the final comparison fails as well.
            ASSERT_NE(at, std::string_view::npos) << "a run holds whole lines";
            last = lines.substr(0, at);
            ASSERT_EQ(last.find_first_of("\r\n"), std::string_view::npos);
            if (options.HasBreak) {
                ASSERT_EQ(last.find(options.BreakByte), std::string_view::npos);
            }
            if (options.DropNul) {
                ASSERT_EQ(last.find('\0'), std::string_view::npos);
            }
            if (runStop != 0) {
                ASSERT_FALSE(!last.empty() && last[0] == runStop) << "a line beginning with the stop is not in a run";
            }
            out += "[" + std::string(last) + "]";
            lines.remove_prefix(at + end.size());
            ++seen;
        }
        // The run's own count and last-line flag must agree with what the split found.
        EXPECT_EQ(seen, count);
        EXPECT_EQ(lastEmpty, last.empty());
    };
    // substr clamps at the end, so the last chunk may be shorter; Finish then flushes a line left
    // without an end.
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

// The number after | is the input offset of the break byte. In nul-break-ends-text the NULs sit at
// 6 and 10; in cr-before-nul-then-lf the CR ends a, the NUL at 2 breaks, and the lone LF after it
// makes an empty line. The Ctrl-Z literals are split because a hex escape would otherwise swallow
// the following b.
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
    {"run-ends-where-the-line-end-changes", "a\r\nb\r\nc\nd\ne\r\n\r\nf\n\n", Plain, "[a][b][c][d][e][][f][]"},
    {"runs-around-lines-of-the-stop-byte", "a\nb\nbb\nc\n\nb\r\nL\r\nLx\r\nz\r\n", Plain,
     "[a][b][bb][c][][b][L][Lx][z]"},
    {"lone-cr-inside-a-run", "one\r\ntwo\rthree\r\nfour\n", Plain, "[one][two][three][four]"},
    {"break-deep-in-long-text", "From: someone@example.org\r\nlong body line here\x1anext text line\r\n", AtCtrlZ,
     "[From: someone@example.org][long body line here]|46[next text line]"},
};

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

// Every chunk size gives what one whole chunk gives.
TEST_P(LineSplitterTest, SameLinesInEveryChunkSize)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(Split(c, c.Input.size() + 1), c.Expected);
    // A chunk one past the input size feeds everything in one call; then every size from one byte
    // up must match, which catches CR LF pairs and break bytes split across feeds.
    for (std::size_t chunk = 1; chunk <= c.Input.size(); ++chunk)
        EXPECT_EQ(Split(c, chunk), c.Expected) << "chunk " << chunk;
}

// Lines taken in runs are the lines taken one at a time, wherever the chunks end.
TEST_P(LineSplitterTest, RunsGiveTheSameLinesInEveryChunkSize)
{
    const SplitCase& c = GetParam();
    // 'b' and 'L' begin lines in runs-around-lines-of-the-stop-byte, so those lines must come
    // through OnLine while their neighbours can still arrive in runs.
    for (const char runStop : {'\0', 'b', 'L'}) {
        SCOPED_TRACE(std::string("run stop ") + (runStop ? std::string(1, runStop) : "none"));
        EXPECT_EQ(Split(c, c.Input.size() + 1, true, runStop), c.Expected);
        for (std::size_t chunk = 1; chunk <= c.Input.size(); ++chunk)
            EXPECT_EQ(Split(c, chunk, true, runStop), c.Expected) << "chunk " << chunk;
    }
}

// Dashes become underscores because gtest accepts only letters, digits and underscores in
// parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, LineSplitterTest, ::testing::ValuesIn(Cases), [](const auto& info) {
    std::string name = info.param.Name;
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
});

} // namespace
