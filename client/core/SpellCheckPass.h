#pragma once
// The interactive spelling check of an editor's text without widgets: it
// stands at the misspelt words of a range one at a time, and Change, Ignore
// and Add move it on. The text is the editor's plain text ("\n" between its
// lines); positions are characters of it.

#include <QString>
#include <optional>
#include <vector>

class SpellChecker;

class SpellCheckPass {
public:
    struct Word {
        int Start = 0, Length = 0;
        QString Text;
    };

    // The range start..end of text (end -1: to the end of the text). A start
    // inside a word starts at that word.
    SpellCheckPass(SpellChecker& checker, const QString& text, int start = 0, int end = -1);

    // The misspelt word the check stands at; none once the range is done.
    const std::optional<Word>& Current() const { return current_; }
    // Suggestions for Current, best first.
    std::vector<QString> Suggestions() const;
    // Current replaced in Text() with replacement; the check goes on after it.
    void Change(const QString& replacement);
    // Current left as it is; the check goes on after it.
    void Ignore();
    // Current accepted from now on and kept in the user dictionary; the check goes on.
    void Add();
    const QString& Text() const { return text_; }

    // The dialog offers at most this many suggestions.
    static constexpr int kMaxSuggestions = 50;

    // The misspelt words of one line, in characters of the line.
    static std::vector<Word> MisspeltIn(const SpellChecker& checker, const QString& line);
    // The word around pos (or ending at pos); an empty word at pos when there is none.
    static Word WordAt(const QString& text, int pos);

private:
    void Seek(int from);

    SpellChecker& checker_;
    QString text_;
    int end_;
    std::optional<Word> current_;
    // The marks of the line that starts at markedLine_ (-1: none cached).
    int markedLine_ = -1;
    std::vector<Word> marks_;
};
