#pragma once
// The message list's column sort. Rows come out exactly as the list's
// exchange sort leaves them (for i < j, positions i and j swap when the key
// at j is below the key at i), which also fixes where equal keys end up,
// without its quadratic cost where that can be avoided.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

// The exchange sort itself over dense ranks; rows move with their ranks.
void ExchangeSortRanks(std::vector<std::int32_t>& ranks, std::vector<std::int32_t>& rows);

// rows: message numbers in display order; less(a, b): the key of message a is below b's.
template <class Less>
void ExchangeSortRows(std::vector<std::int32_t>& rows, Less less, bool descending)
{
    const std::size_t n = rows.size();
    if (n < 2)
        return;
    std::vector<std::int32_t> byKey(n);
    std::iota(byKey.begin(), byKey.end(), 0);
    std::stable_sort(byKey.begin(), byKey.end(), [&](std::int32_t a, std::int32_t b) { return less(rows[a], rows[b]); });
    std::vector<std::int32_t> ranks(n);
    std::int32_t rank = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && less(rows[byKey[k - 1]], rows[byKey[k]]))
            ++rank;
        ranks[byKey[k]] = rank;
    }
    if (rank == std::int32_t(n) - 1) {
        // All keys differ: every sort gives the same order.
        std::vector<std::int32_t> sorted(n);
        for (std::size_t k = 0; k < n; ++k)
            sorted[descending ? n - 1 - k : k] = rows[byKey[k]];
        rows = std::move(sorted);
        return;
    }
    if (descending)
        for (auto& r : ranks)
            r = rank - r;
    ExchangeSortRanks(ranks, rows);
}
