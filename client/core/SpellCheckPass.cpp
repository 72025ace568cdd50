/*
 * Walks the misspelt words of a range of text one at a time: Seek finds the next mark at or after
 * a position, line by line, caching the marks of the last line checked. Change, Ignore and Add
 * each move on past the current word, and Change and Add drop the cached marks. The checker works
 * on UTF-8 bytes, so MisspeltIn maps its byte ranges back to characters.
 */
#include "client/core/SpellCheckPass.h"

#include "platform/SpellChecker.h"

#include <algorithm>

namespace {
bool WordChar(QChar c) { return c.isLetterOrNumber() || c == u'\''; }

// Bytes of one character of s at i in UTF-8, as QString::toUtf8 writes it.
int Utf8Length(const QString& s, int i, int* units)
{
    const char16_t c = s[i].unicode();
    *units = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        *units = 2;
        return 4;
    }
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; // a lone surrogate becomes U+FFFD, 3 bytes
}
} // namespace

SpellCheckPass::SpellCheckPass(SpellChecker& checker, const QString& text, int start, int end)
    : checker_(checker), text_(text), end_(end < 0 || end > text.size() ? int(text.size()) : end)
{
    start = std::clamp(start, 0, int(text_.size()));
    // Steps back to the start of the word that start falls inside; a start just before or just
    // after a word stays where it is.
    while (start > 0 && WordChar(text_[start - 1]) && start < text_.size() && WordChar(text_[start]))
        --start;
    Seek(start);
}

std::vector<SpellCheckPass::Word> SpellCheckPass::MisspeltIn(const SpellChecker& checker, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    // The character index of every byte offset that starts a character.
    std::vector<int> charAt(std::size_t(bytes.size()) + 1, 0);
    int b = 0;
    for (int i = 0; i < line.size();) {
        int units = 1;
        const int n = Utf8Length(line, i, &units);
        for (int k = 0; k < n && b + k < int(charAt.size()); ++k)
            charAt[std::size_t(b + k)] = i;
        b += n;
        i += units;
    }
    // The end offset maps to the line's length, so a range ending at the last byte gives a word
    // running to the line's end.
    charAt[std::size_t(bytes.size())] = int(line.size());
    std::vector<Word> out;
    for (const SpellChecker::Range& r : checker.Misspelt(bytes.toStdString())) {
        // Example: in "café x" the checker's bytes 0 to 5 (é taking two) map back to characters 0
        // to 4, a word of length 4.
        const int start = charAt[std::size_t(r.Start)], end = charAt[std::size_t(r.Start + r.Length)];
        out.push_back({start, end - start, line.mid(start, end - start)});
    }
    return out;
}

SpellCheckPass::Word SpellCheckPass::WordAt(const QString& text, int pos)
{
    pos = std::clamp(pos, 0, int(text.size()));
    int start = pos, end = pos;
    while (start > 0 && WordChar(text[start - 1]))
        --start;
    while (end < text.size() && WordChar(text[end]))
        ++end;
    // Quotes around a word are no part of it.
    while (start < end && text[start] == u'\'')
        ++start;
    while (end > start && text[end - 1] == u'\'')
        --end;
    if (start >= end)
        return {pos, 0, {}};
    return {start, end - start, text.mid(start, end - start)};
}

void SpellCheckPass::Seek(int from)
{
    current_.reset();
    while (from < end_) {
        // lastIndexOf counts a start of -1 from the end.
        const int start = from > 0 ? int(text_.lastIndexOf(u'\n', from - 1)) + 1 : 0;
        int lineEnd = int(text_.indexOf(u'\n', start));
        if (lineEnd < 0)
            lineEnd = int(text_.size());
        // A line's marks are computed once and reused while Seek stays on that line.
        if (markedLine_ != start) {
            marks_ = MisspeltIn(checker_, text_.mid(start, lineEnd - start));
            markedLine_ = start;
        }
        for (const Word& w : marks_) {
            const int at = start + w.Start;
            // A mark before from has already been passed; one running past end_ lies partly
            // outside the range and is skipped.
            if (at >= from && at + w.Length <= end_) {
                current_ = Word{at, w.Length, w.Text};
                return;
            }
        }
        // After the last line lineEnd + 1 exceeds the text's length and so end_, which ends the
        // loop.
        from = lineEnd + 1;
    }
}

std::vector<QString> SpellCheckPass::Suggestions() const
{
    std::vector<QString> out;
    if (!current_)
        return out;
    for (const std::string& s : checker_.Suggest(current_->Text.toStdString(), kMaxSuggestions))
        out.push_back(QString::fromStdString(s));
    return out;
}

void SpellCheckPass::Change(const QString& replacement)
{
    if (!current_)
        return;
    const Word w = *current_;
    text_.replace(w.Start, w.Length, replacement);
    // The range end shifts by the change in length: a 5-character word replaced by 7 characters
    // moves end_ 2 further.
    end_ += int(replacement.size()) - w.Length;
    markedLine_ = -1;
    Seek(w.Start + int(replacement.size()));
}

void SpellCheckPass::Ignore()
{
    if (current_)
        Seek(current_->Start + current_->Length);
}

void SpellCheckPass::Add()
{
    if (!current_)
        return;
    checker_.AddWord(current_->Text.toStdString());
    // The added word no longer counts as misspelt, so the line's marks are computed again.
    markedLine_ = -1;
    Seek(current_->Start + current_->Length);
}
