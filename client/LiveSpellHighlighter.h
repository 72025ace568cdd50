#pragma once
// Live marking of an editor's text: misspelt words in red, web addresses
// underlined in blue and e-mail addresses underlined in green.

#include <QSyntaxHighlighter>

class SpellChecker;

class LiveSpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    LiveSpellHighlighter(QTextDocument* document, const SpellChecker& checker);

    // Off: only the addresses are marked.
    void SetLiveSpell(bool on);
    bool LiveSpell() const { return live_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    const SpellChecker& checker_;
    bool live_ = true;
};
