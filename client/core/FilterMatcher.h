#pragma once
// Finds which of several groups of texts occurs in a text, without regard to
// a-z case, in one pass over its bytes however many texts there are (an
// Aho-Corasick automaton over the upper-cased bytes, its moves in a table).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class FilterMatcher {
public:
    static constexpr int kNone = -1;

    // groups[g]: the texts of group g, in any case; an empty text matches nothing.
    explicit FilterMatcher(const std::vector<std::vector<std::string>>& groups);

    // The lowest group, below below (none given: any), that has a text in
    // text taken as one line; kNone when there is none.
    int FirstIn(std::string_view text, int below = -1) const;
    // The same over each line of text on its own: CR LF, a lone CR and a
    // lone LF end a line, and no text is found across an end of line.
    int FirstInLines(std::string_view text, int below = -1) const;

private:
    // One automaton for a part of the texts: a list of very many texts is
    // split so that no table grows past a bound, at the cost of one more
    // pass over the bytes for each part.
    struct Automaton {
        using Classes = std::array<std::uint16_t, 256>;
        // Byte to column: the upper-cased byte's, or 0 for bytes of no text;
        // in lines, CR and LF have a column of their own that leads to the start.
        Classes inText{}, inLines{};
        std::uint32_t columns = 0;
        // Row offset of a state and column to the row offset of the next state.
        std::vector<std::uint32_t> next;
        // States from this row offset on end some text.
        std::uint32_t firstEnding = 0;
        // Lowest group of the texts that end in each state, by state number.
        std::vector<std::int32_t> group;
        // Bytes that leave the start where it is (no text begins with them).
        std::array<bool, 256> stayText{}, stayLines{};

        int Scan(std::string_view text, const Classes& classes, const std::array<bool, 256>& stay, int below) const;
    };
    static Automaton Build(const std::vector<std::pair<std::string, int>>& texts);
    // FirstIn, or FirstInLines with inLines.
    int First(std::string_view text, int below, bool inLines) const;

    std::vector<Automaton> parts_;
    int groups_ = 0;
};
