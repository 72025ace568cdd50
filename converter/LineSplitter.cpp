/*
 * Splits a byte stream fed in chunks into lines ended by CR, LF or CR LF, optionally dropping NUL
 * and treating a break byte as the end of a line whose stream offset goes to OnBreak. Special
 * bytes are found by table lookup, sped up on x86-64 with SSE2 and, where the processor has it,
 * AVX2. A line inside one chunk reaches OnLine as a view of the chunk; one spanning chunks is
 * gathered in line_, and afterCr_ remembers a CR at a chunk's end so a following LF is not a
 * second line. With TakeRuns and OnRun set, runs of whole lines with one line-end style go out
 * together.
 */
#include "converter/LineSplitter.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
#if defined(__x86_64__)
// The position of the first of the four special bytes from from on, 32 bytes
// at a time; where there is none, the position where fewer than 32 are left.
__attribute__((target("avx2"))) std::size_t SkipPlainAvx2(const char* bytes, std::size_t from, std::size_t size,
                                                          const std::array<char, 4>& special)
{
    const __m256i s0 = _mm256_set1_epi8(special[0]);
    const __m256i s1 = _mm256_set1_epi8(special[1]);
    const __m256i s2 = _mm256_set1_epi8(special[2]);
    const __m256i s3 = _mm256_set1_epi8(special[3]);
    std::size_t i = from;
    for (; i + 32 <= size; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        const __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, s0), _mm256_cmpeq_epi8(v, s1)),
                                            _mm256_or_si256(_mm256_cmpeq_epi8(v, s2), _mm256_cmpeq_epi8(v, s3)));
        if (const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hit)))
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return i;
}
#endif
} // namespace

LineSplitter::LineSplitter(Options options) : options_(options)
{
    special_['\r'] = true;
    special_['\n'] = true;
    if (options_.DropNul)
        special_[0] = true;
    if (options_.HasBreak)
        special_[static_cast<unsigned char>(options_.BreakByte)] = true;
    // At most four bytes matter; the unused places repeat LF.
    specialBytes_.fill('\n');
    std::size_t used = 0;
    // Collected in byte order: CR, LF, NUL and the break byte give at most four, the size of
    // specialBytes_.
    for (int c = 0; c < 256; ++c)
        if (special_[c])
            specialBytes_[used++] = static_cast<char>(c);
#if defined(__x86_64__)
    // Probed once here rather than on every scan.
    avx2_ = __builtin_cpu_supports("avx2");
#endif
}

std::size_t LineSplitter::NextSpecial(const char* bytes, std::size_t from, std::size_t size) const
{
    std::size_t i = from;
#if defined(__x86_64__)
    // Plain text is nearly all of the input: compare many bytes at a time.
    if (avx2_) {
        i = SkipPlainAvx2(bytes, i, size, specialBytes_);
        // AVX2 stops either at a special byte or where fewer than 32 bytes remain; only in the
        // second case do the 16-byte and single-byte scans go on.
        if (i + 32 <= size)
            return i;
    }
    const __m128i s0 = _mm_set1_epi8(specialBytes_[0]);
    const __m128i s1 = _mm_set1_epi8(specialBytes_[1]);
    const __m128i s2 = _mm_set1_epi8(specialBytes_[2]);
    const __m128i s3 = _mm_set1_epi8(specialBytes_[3]);
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0), _mm_cmpeq_epi8(v, s1)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, s2), _mm_cmpeq_epi8(v, s3)));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    // The last few bytes, and the whole scan off x86-64, use the table.
    while (i < size && !special_[static_cast<unsigned char>(bytes[i])])
        ++i;
    return i;
}

void LineSplitter::EndLine(std::string_view chunk, std::size_t start, std::size_t end)
{
    // Lines that lie inside one chunk are passed on without a copy.
    if (line_.empty()) {
        OnLine(chunk.substr(start, end - start));
        return;
    }
    // The line began in an earlier chunk, so its end is joined to what line_ holds.
    line_.append(chunk.data() + start, end - start);
    OnLine(line_);
    line_.clear();
}

std::size_t LineSplitter::TakeRun(std::string_view chunk, std::size_t from)
{
    const std::size_t n = chunk.size();
    // A run never starts on the run-stop byte; that line goes the line-by-line way.
    if (from < n && options_.HasRunStop && chunk[from] == options_.RunStopByte)
        return from;
    std::size_t at = from, lineStart = from;
    std::int32_t count = 0;
    bool crlf = false;
    while (at < n) {
        const std::size_t end = NextSpecial(chunk.data(), at, n);
        if (end == n)
            break; // the line goes on in the next chunk
        std::size_t next = 0;
        // The first line end fixes the style: an LF line after CR LF lines, or the reverse, ends
        // the run.
        if (chunk[end] == '\n' && (count == 0 || !crlf)) {
            next = end + 1;
        } else if (chunk[end] == '\r' && end + 1 < n && chunk[end + 1] == '\n' && (count == 0 || crlf)) {
            next = end + 2;
            crlf = true;
        } else {
            break; // a lone CR, a dropped or break byte, or the other line end: one line at a time
        }
        ++count;
        // lineStart keeps the start of the last line taken, for the empty-line test below.
        lineStart = at;
        at = next;
        if (at < n && options_.HasRunStop && chunk[at] == options_.RunStopByte)
            break;
    }
    if (count == 0)
        return from;
    // A last line made only of its ending is empty: for "a\n\nb" the run ends at 3 with lineStart
    // 2, one byte, the length of LF, so lastEmpty is true.
    const bool lastEmpty = at - lineStart == (crlf ? 2u : 1u);
    OnRun(chunk.substr(from, at - from), count, crlf, lastEmpty);
    return at;
}

void LineSplitter::Feed(std::string_view chunk)
{
    const std::size_t n = chunk.size();
    std::size_t i = 0;
    // A CR ended the previous chunk, so an LF opening this one belongs to it and is skipped.
    if (afterCr_ && n > 0) {
        afterCr_ = false;
        if (chunk[0] == '\n')
            i = 1;
    }
    // Runs are taken only at a line start, with nothing of a line pending in line_.
    if (TakeRuns && OnRun && line_.empty())
        i = TakeRun(chunk, i);
    std::size_t start = i;
    while ((i = NextSpecial(chunk.data(), i, n)) < n) {
        const auto c = static_cast<unsigned char>(chunk[i]);
        if (options_.HasBreak && c == static_cast<unsigned char>(options_.BreakByte)) {
            line_.append(chunk.data() + start, i - start);
            // Nothing gathered before the break byte means no empty line is reported.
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
                    // A CR last in the chunk: whether an LF follows shows only in the next chunk,
                    // so no run is taken now.
                    afterCr_ = true;
                }
            }
            if (TakeRuns && OnRun && !afterCr_)
                i = TakeRun(chunk, i + 1) - 1;
        } else {
            // A dropped NUL.
            line_.append(chunk.data() + start, i - start);
        }
        ++i;
        start = i;
    }
    // The unfinished tail waits in line_ for the next chunk or Finish.
    line_.append(chunk.data() + start, n - start);
    fed_ += static_cast<std::int64_t>(n);
}

void LineSplitter::Finish()
{
    // At the end a pending CR needs nothing more; a last line without an ending is still reported.
    afterCr_ = false;
    if (!line_.empty()) {
        OnLine(line_);
        line_.clear();
    }
}
