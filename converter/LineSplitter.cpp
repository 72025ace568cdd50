#include "converter/LineSplitter.h"

#include <cstring>

namespace {
// Whether any of the 8 bytes in word is below 0x20 (the bit trick of
// "determine if a word has a byte less than n").
bool HasControlByte(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    return ((word - ones * 0x20) & ~word & (ones * 0x80)) != 0;
}
} // namespace

LineSplitter::LineSplitter(Options options) : options_(options)
{
    special_['\r'] = true;
    special_['\n'] = true;
    if (options_.DropNul)
        special_[0] = true;
    if (options_.HasBreak)
        special_[static_cast<unsigned char>(options_.BreakByte)] = true;
    for (int c = 0x20; c < 256; ++c)
        skipByWords_ = skipByWords_ && !special_[c];
}

void LineSplitter::EndLine(std::string_view chunk, std::size_t start, std::size_t end)
{
    // Lines that lie inside one chunk are passed on without a copy.
    if (line_.empty()) {
        OnLine(chunk.substr(start, end - start));
        return;
    }
    line_.append(chunk.data() + start, end - start);
    OnLine(line_);
    line_.clear();
}

void LineSplitter::Feed(std::string_view chunk)
{
    const std::size_t n = chunk.size();
    std::size_t i = 0;
    if (afterCr_ && n > 0) {
        afterCr_ = false;
        if (chunk[0] == '\n')
            i = 1;
    }
    std::size_t start = i;
    while (i < n) {
        const auto c = static_cast<unsigned char>(chunk[i]);
        if (!special_[c]) {
            ++i;
            // Plain text: every byte that matters is a control byte, so skip words without one.
            if (skipByWords_) {
                std::uint64_t word;
                while (i + 8 <= n && (std::memcpy(&word, chunk.data() + i, 8), !HasControlByte(word)))
                    i += 8;
            }
            continue;
        }
        if (options_.HasBreak && c == static_cast<unsigned char>(options_.BreakByte)) {
            line_.append(chunk.data() + start, i - start);
            if (!line_.empty()) {
                OnLine(line_);
                line_.clear();
            }
            OnBreak(fed_ + static_cast<std::int64_t>(i));
        } else if (c == '\r' || c == '\n') {
            EndLine(chunk, start, i);
            if (c == '\r') {
                if (i + 1 < n) {
                    if (chunk[i + 1] == '\n')
                        ++i;
                } else {
                    afterCr_ = true;
                }
            }
        } else {
            // A dropped NUL.
            line_.append(chunk.data() + start, i - start);
        }
        ++i;
        start = i;
    }
    line_.append(chunk.data() + start, n - start);
    fed_ += static_cast<std::int64_t>(n);
}

void LineSplitter::Finish()
{
    afterCr_ = false;
    if (!line_.empty()) {
        OnLine(line_);
        line_.clear();
    }
}
