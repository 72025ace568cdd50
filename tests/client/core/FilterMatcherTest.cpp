// The one-pass search for the entries of all filter lists, against the rule
// it replaces: each upper-cased entry looked for in each upper-cased line.
#include "client/core/FilterMatcher.h"
#include "platform/AsciiCase.h"
#include "store/MailboxText.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Groups = std::vector<std::vector<std::string>>;

// The rule as the pass once applied it, entry by entry and line by line.
int Naive(const Groups& groups, std::string_view text, bool lines)
{
    // In line mode LinesOfMailboxText splits the text so that no entry can match across a line
    // end; otherwise the whole text, line ends included, is a single part searched byte by byte.
    const std::vector<std::string> parts = lines ? LinesOfMailboxText(text)
                                                 : std::vector<std::string>{std::string(text)};
    // The group loop is outermost, so the lowest-numbered group with any hit wins wherever its
    // entry stands in the text: groups {"late"},{"early"} on "early then late" give 0. Empty
    // entries are skipped, so they never match.
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const auto& entry : groups[g])
            for (const auto& part : parts)
                if (!entry.empty() && AsciiUpperCase(part).find(AsciiUpperCase(entry)) != std::string::npos)
                    return int(g);
    // The rows below expect -1 where no group is found and compare it with what the matcher
    // returns, so they rely on kNone having that value.
    return FilterMatcher::kNone;
}

} // namespace

TEST(FilterMatcherTest, FindsTheFirstGroupWithAnEntryInTheTextOrInOneLine)
{
    struct Row {
        const char* name;
        Groups groups;
        std::string text;
        bool lines;
        // Otherwise only groups numbered lower than it count: with below 1, a hit in group 1
        // yields none while a hit in group 0 is still found.
        int below; // -1: any group
        int expected;
    };
    // The rows cover case folding, entries hidden inside a failed partial match ("aab" in "aaab"),
    // entries inside longer ones, and each kind of line end (CR LF, lone CR, lone LF) cutting a
    // match in line mode but not in one text.
    const Row rows[] = {
        {"other-case", {{"Invoice"}}, "your INVOICE", false, -1, 0},
        {"entry-in-capitals-text-small", {{"INVOICE"}}, "an invoice", false, -1, 0},
        {"accented-letters-compared-exactly", {{"\xC3\x89t\xC3\xA9"}}, "\xC3\xA9t\xC3\xA9", false, -1, -1},
        {"non-letters-unchanged", {{"[A-Z]"}}, "x[a-z]y", false, -1, 0},
        {"absent", {{"abc"}}, "ab ac bc", false, -1, -1},
        {"empty-entry-matches-nothing", {{""}}, "anything", false, -1, -1},
        {"empty-text", {{"a"}}, "", true, -1, -1},
        {"entry-is-the-whole-text", {{"abc"}}, "abc", false, -1, 0},
        {"overlap-suffix-of-a-failed-prefix", {{"aab"}}, "aaab", false, -1, 0},
        {"overlap-entry-inside-another", {{"hers"}, {"he"}}, "she", false, -1, 1},
        {"overlap-repeating-entry", {{"abab"}}, "ababab", false, -1, 0},
        {"entry-ends-inside-a-longer-one", {{"xyz"}, {"bc"}}, "abcd", false, -1, 1},
        {"lowest-group-wins-although-found-later", {{"late"}, {"early"}}, "early then late", false, -1, 0},
        {"below-leaves-out-later-groups", {{"one"}, {"two"}}, "two", false, 1, -1},
        {"below-keeps-earlier-groups", {{"one"}, {"two"}}, "one", false, 1, 0},
        {"same-entry-in-two-groups", {{"dup"}, {"dup"}}, "dup", false, -1, 0},
        {"at-the-end-of-the-last-line", {{"end"}}, "a\r\nthe end", true, -1, 0},
        {"at-the-end-of-a-line-before-cr-lf", {{"end"}}, "the end\r\nnext", true, -1, 0},
        {"at-the-start-after-a-lone-cr", {{"start"}}, "x\rstart", true, -1, 0},
        {"at-the-start-after-a-lone-lf", {{"start"}}, "x\nstart", true, -1, 0},
        {"across-cr-lf", {{"ab"}}, "a\r\nb", true, -1, -1},
        {"across-a-lone-cr", {{"ab"}}, "a\rb", true, -1, -1},
        {"across-a-lone-lf", {{"ab"}}, "a\nb", true, -1, -1},
        {"a-prefix-cut-by-a-line-end-then-whole", {{"abc"}}, "ab\nabc", true, -1, 0},
        {"one-text-keeps-line-ends-as-bytes", {{"a b"}}, "x a b\r\ny", false, -1, 0},
        {"entry-with-a-line-end-never-in-lines", {{"a\r\nb"}}, "a\r\nb", true, -1, -1},
        {"entry-with-a-line-end-in-one-text", {{"a\r\nb"}}, "a\r\nb", false, -1, 0},
    };
    for (const Row& r : rows) {
        const FilterMatcher m(r.groups);
        // FirstInLines searches each line apart; FirstIn takes the text whole.
        const int got = r.lines ? m.FirstInLines(r.text, r.below) : m.FirstIn(r.text, r.below);
        EXPECT_EQ(got, r.expected) << r.name;
    }
}

// Both methods are called without below, so every group counts, and each must give the same group
// as Naive on the same input.
TEST(FilterMatcherTest, AgreesWithTheRuleOnRandomEntriesAndTexts)
{
    // Few letters of both cases and line ends, so that entries overlap and meet ends of lines often.
    const std::string alphabet = "aAbBc\r\n \xE9";
    // A fixed seed makes every round the same from run to run, so the round printed by a failing
    // assert can be replayed.
    std::mt19937 rng(20261216);
    const auto word = [&](std::size_t maxLength) {
        // The length is drawn from 0 to maxLength inclusive, so empty entries and an empty text
        // occur and must match nothing.
        std::string w(std::uniform_int_distribution<std::size_t>(0, maxLength)(rng), ' ');
        for (char& c : w)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        return w;
    };
    for (int round = 0; round < 3000; ++round) {
        // One to four groups of zero to four entries each, so groups with no entries also occur.
        Groups groups(std::uniform_int_distribution<std::size_t>(1, 4)(rng));
        for (auto& g : groups) {
            g.resize(std::uniform_int_distribution<std::size_t>(0, 4)(rng));
            for (auto& e : g)
                e = word(4);
        }
        const std::string text = word(40);
        const FilterMatcher m(groups);
        ASSERT_EQ(m.FirstIn(text), Naive(groups, text, false)) << "round " << round;
        ASSERT_EQ(m.FirstInLines(text), Naive(groups, text, true)) << "round " << round;
    }
}

TEST(FilterMatcherTest, AVeryLongListSplitIntoSeveralTablesStillFindsTheFirstGroup)
{
    // 3,000 entries of 12 bytes make more states than one table takes.
    Groups groups(3);
    // Each entry is "first-" or "third-" followed by a six-digit number from 100000 to 101499,
    // twelve bytes in all; group 1 sits between the two large groups with one entry.
    for (int i = 0; i < 1500; ++i) {
        groups[0].push_back("first-" + std::to_string(100000 + i));
        groups[2].push_back("third-" + std::to_string(100000 + i));
    }
    groups[1] = {"the-second"};
    const FilterMatcher m(groups);
    // Case folding holds across the split tables: the upper-case text still finds the group 2
    // entry.
    EXPECT_EQ(m.FirstIn("x THIRD-101499 y"), 2);
    EXPECT_EQ(m.FirstIn("third-100000 the-second"), 1);
    // All three groups are present and group 0 wins, though its entry is neither first nor last in
    // the text.
    EXPECT_EQ(m.FirstIn("third-100000 first-101499 the-second"), 0);
    // The line end cuts "first-101499" in two, so only "third-100000" on the first line matches
    // and the result is group 2.
    EXPECT_EQ(m.FirstInLines("third-100000\r\nfirst-101\r\n499"), 2);
    // Five digits after the dash match no entry, though the text begins like every entry of group
    // 0.
    EXPECT_EQ(m.FirstIn("first-99999"), FilterMatcher::kNone);
}
