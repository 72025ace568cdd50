#include "client/core/FilterMatcher.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <deque>

namespace {
// States of one automaton: its table holds states x columns entries (at most
// 258 columns), so this keeps it within a few MB.
constexpr std::size_t kMaxStatesPerPart = 16384;
} // namespace

FilterMatcher::FilterMatcher(const std::vector<std::vector<std::string>>& groups) : groups_(int(groups.size()))
{
    std::vector<std::pair<std::string, int>> texts;
    std::size_t states = 1;
    for (int g = 0; g < groups_; ++g) {
        for (const auto& text : groups[std::size_t(g)]) {
            if (text.empty())
                continue;
            if (!texts.empty() && states + text.size() > kMaxStatesPerPart) {
                parts_.push_back(Build(texts));
                texts.clear();
                states = 1;
            }
            texts.emplace_back(AsciiUpperCase(text), g);
            states += text.size();
        }
    }
    if (!texts.empty())
        parts_.push_back(Build(texts));
}

FilterMatcher::Automaton FilterMatcher::Build(const std::vector<std::pair<std::string, int>>& texts)
{
    Automaton a;
    // Column 0: bytes of no text; then one a byte that occurs; the last: an end of line.
    std::array<std::uint16_t, 256> column{};
    std::uint16_t used = 0;
    for (const auto& [text, g] : texts)
        for (const char c : text)
            if (auto& col = column[static_cast<unsigned char>(c)]; col == 0)
                col = ++used;
    const std::uint16_t lineEnd = used + 1;
    a.columns = lineEnd + 1u;
    for (int b = 0; b < 256; ++b) {
        a.inText[std::size_t(b)] = column[static_cast<unsigned char>(AsciiUpper(char(b)))];
        a.inLines[std::size_t(b)] = (b == '\r' || b == '\n') ? lineEnd : a.inText[std::size_t(b)];
    }
    const std::size_t width = a.columns;

    // The trie of the texts; -1: no edge.
    std::vector<std::int32_t> move(width, -1);
    std::vector<std::int32_t> group(1, INT_MAX);
    for (const auto& [text, g] : texts) {
        std::int32_t s = 0;
        for (const char c : text) {
            std::int32_t& to = move[std::size_t(s) * width + column[static_cast<unsigned char>(c)]];
            if (to < 0) {
                to = std::int32_t(group.size());
                group.push_back(INT_MAX);
                move.resize(move.size() + width, -1);
            }
            s = move[std::size_t(s) * width + column[static_cast<unsigned char>(c)]];
        }
        group[std::size_t(s)] = std::min(group[std::size_t(s)], g);
    }

    // Breadth first, each missing edge becomes the move of the longest
    // suffix that is a trie state, and each state takes the groups of the
    // texts that end in that suffix.
    const std::size_t states = group.size();
    std::vector<std::int32_t> fail(states, 0), order;
    order.reserve(states);
    std::deque<std::int32_t> queue{0};
    while (!queue.empty()) {
        const std::int32_t u = queue.front();
        queue.pop_front();
        order.push_back(u);
        for (std::size_t c = 0; c < width; ++c) {
            std::int32_t& to = move[std::size_t(u) * width + c];
            const std::int32_t viaFail = u == 0 ? 0 : move[std::size_t(fail[std::size_t(u)]) * width + c];
            if (to < 0) {
                to = viaFail;
                continue;
            }
            fail[std::size_t(to)] = viaFail;
            group[std::size_t(to)] = std::min(group[std::size_t(to)], group[std::size_t(viaFail)]);
            queue.push_back(to);
        }
    }

    // Numbered with the states that end a text last, so that one comparison
    // a byte tells whether anything ended; the start stays state 0.
    std::vector<std::uint32_t> number(states);
    std::uint32_t n = 0;
    for (const std::int32_t s : order)
        if (group[std::size_t(s)] == INT_MAX)
            number[std::size_t(s)] = n++;
    a.firstEnding = n * a.columns;
    for (const std::int32_t s : order)
        if (group[std::size_t(s)] != INT_MAX)
            number[std::size_t(s)] = n++;
    a.next.resize(states * width);
    a.group.resize(states);
    for (std::size_t s = 0; s < states; ++s) {
        const std::size_t row = std::size_t(number[s]) * width;
        a.group[number[s]] = group[s];
        for (std::size_t c = 0; c < width; ++c)
            a.next[row + c] = number[std::size_t(move[s * width + c])] * a.columns;
    }
    for (std::size_t b = 0; b < 256; ++b) {
        a.stayText[b] = a.next[a.inText[b]] == 0;
        a.stayLines[b] = a.next[a.inLines[b]] == 0;
    }
    return a;
}

int FilterMatcher::Automaton::Scan(std::string_view text, const Classes& classes, const std::array<bool, 256>& stay,
                                   int below) const
{
    const std::uint32_t* table = next.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    std::uint32_t s = 0;
    while (p != end) {
        // At the start most bytes begin nothing: passing over them needs no
        // move of the automaton, each waiting for the one before.
        if (s == 0) {
            while (p != end && stay[*p])
                ++p;
            if (p == end)
                break;
        }
        s = table[s + classes[*p++]];
        if (s >= firstEnding) {
            below = std::min(below, group[s / columns]);
            if (below == 0)
                return 0;
        }
    }
    return below;
}

int FilterMatcher::First(std::string_view text, int below, bool inLines) const
{
    const int limit = below < 0 ? groups_ : below;
    int best = limit;
    for (const auto& part : parts_)
        if (best > 0)
            best = inLines ? part.Scan(text, part.inLines, part.stayLines, best)
                           : part.Scan(text, part.inText, part.stayText, best);
    return best < limit ? best : kNone;
}

int FilterMatcher::FirstIn(std::string_view text, int below) const { return First(text, below, false); }

int FilterMatcher::FirstInLines(std::string_view text, int below) const { return First(text, below, true); }
