#pragma once
// The spell checker's configuration: the dictionary's language, from those
// installed, and the words of the user dictionary, which can be removed.
// OK keeps the changes.

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;
class SpellChecker;
struct SpellingSetup;

class TSpellSetupDialog : public QDialog {
    Q_OBJECT
public:
    TSpellSetupDialog(const SpellingSetup& setup, const SpellChecker& checker, QWidget* parent = nullptr);

    std::string Language() const;
    // The words removed from the list.
    const std::vector<std::string>& RemovedWords() const { return removed_; }

    QComboBox* LanguageCB;
    QListWidget* UserWordsLB;
    QPushButton *RemoveBtn, *OKBtn, *CancelBtn;

private:
    std::vector<std::string> removed_;
};
