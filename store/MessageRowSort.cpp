#include "store/MessageRowSort.h"

#include <cstring>

namespace {
typedef std::int32_t Lanes __attribute__((vector_size(32)));
constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(std::int32_t);

// First position at or after from whose rank is below c; end when none.
std::size_t FindBelow(const std::int32_t* ranks, std::size_t from, std::size_t end, std::int32_t c)
{
    std::size_t j = from;
    const Lanes limit = c - Lanes{};
    for (; j + kLanes <= end; j += kLanes) {
        Lanes v;
        std::memcpy(&v, ranks + j, sizeof v);
        const Lanes below = v < limit;
        std::uint64_t words[sizeof(Lanes) / 8];
        std::memcpy(words, &below, sizeof words);
        std::uint64_t any = 0;
        for (auto w : words)
            any |= w;
        if (any)
            break;
    }
    for (; j < end; ++j)
        if (ranks[j] < c)
            return j;
    return end;
}
} // namespace

void ExchangeSortRanks(std::vector<std::int32_t>& ranks, std::vector<std::int32_t>& rows)
{
    const std::size_t n = ranks.size();
    std::int32_t* r = ranks.data();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Position i holds the running minimum while j walks on; each swap
        // leaves the previous minimum at j.
        std::int32_t c = r[i], row = rows[i];
        for (std::size_t j = FindBelow(r, i + 1, n, c); j < n; j = FindBelow(r, j + 1, n, c)) {
            std::swap(c, r[j]);
            std::swap(row, rows[j]);
        }
        r[i] = c;
        rows[i] = row;
    }
}
