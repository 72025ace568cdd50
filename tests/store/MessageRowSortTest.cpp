// The column sort must leave rows exactly where the list's exchange sort
// would, ties included.

#include "store/MessageRowSort.h"

#include <gtest/gtest.h>
#include <random>

namespace {
// The exchange sort as the list defines it, written out plainly.
std::vector<std::int32_t> Reference(std::vector<std::int32_t> rows, const std::vector<int>& key, bool descending)
{
    // Each pair i < j is compared and swapped whenever the later row belongs first, so ties are
    // never swapped directly. A swap can still carry a row past its equals: keys [2, 2, 1] end as
    // [1, 2, 2] with the two 2s reversed, and the sort under test must reproduce exactly that.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const int ki = key[std::size_t(rows[i])], kj = key[std::size_t(rows[j])];
            // Descending swaps when the earlier key is smaller, so equal keys again stay put.
            if (descending ? ki < kj : kj < ki)
                std::swap(rows[i], rows[j]);
        }
    return rows;
}

TEST(MessageRowSort, MatchesTheExchangeSortOnEveryShapeOfInput)
{
    // A fixed seed makes every round repeatable when a comparison fails.
    std::mt19937 random(7);
    const struct {
        const char* name;
        int count, distinct;
    } shapes[] = {
        {"few-keys-many-ties", 200, 3},  {"some-ties", 300, 60}, {"all-distinct", 150, 1 << 30},
        {"one-key", 50, 1},              {"two-rows", 2, 2},     {"odd-length-for-the-vector-tail", 37, 5},
    };
    for (const auto& shape : shapes) {
        for (int round = 0; round < 20; ++round) {
            // Rows are numbered from 1 and index the key directly, so key has count + 1 entries
            // and key[0] is never read.
            std::vector<int> key(std::size_t(shape.count) + 1);
            for (auto& k : key)
                k = int(random() % unsigned(shape.distinct));
            std::vector<std::int32_t> rows(std::size_t(shape.count));
            for (int i = 0; i < shape.count; ++i)
                rows[std::size_t(i)] = i + 1;
            std::shuffle(rows.begin(), rows.end(), random);
            for (bool descending : {false, true}) {
                // Each direction sorts a fresh copy, so both sorts start from the same shuffled
                // order.
                std::vector<std::int32_t> ours = rows;
                ExchangeSortRows(ours, [&](std::int32_t a, std::int32_t b) { return key[std::size_t(a)] < key[std::size_t(b)]; },
                                 descending);
                EXPECT_EQ(ours, Reference(rows, key, descending)) << shape.name << (descending ? " descending" : "");
            }
        }
    }
}

TEST(MessageRowSort, SortedAndReversedInputWithTies)
{
    // Rows 1 to 10 start in falling key order with every key twice (5, 5, 4, 4, …), which forces
    // many swaps across ties in both directions.
    std::vector<int> key{0, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1};
    for (bool descending : {false, true}) {
        std::vector<std::int32_t> rows{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const auto expected = Reference(rows, key, descending);
        ExchangeSortRows(rows, [&](std::int32_t a, std::int32_t b) { return key[std::size_t(a)] < key[std::size_t(b)]; },
                         descending);
        EXPECT_EQ(rows, expected);
    }
}
} // namespace
