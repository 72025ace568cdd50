#pragma once
// The thesaurus lookup "Thesaurus Lookup:": the meanings of a word with their
// synonyms; Replace closes it with OK and the chosen replacement.

#include <QDialog>
#include <vector>

#include "platform/SpellChecker.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class TThesaurusDialog : public QDialog {
    Q_OBJECT
public:
    TThesaurusDialog(const Thesaurus& thesaurus, const QString& word, QWidget* parent = nullptr);

    // Looks word up and shows its meanings, the first one chosen.
    void LookUp(const QString& word);
    QString Replacement() const;

    QLineEdit *LookupEdt, *ReplaceEdt;
    QListWidget *MeaningsLB, *SynonymsLB;
    QPushButton *LookupBtn, *ReplaceBtn, *CancelBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ShowMeaning(int row);

    const Thesaurus& thesaurus_;
    std::vector<Thesaurus::Meaning> meanings_;
    // The word the meanings are of.
    QString lookedUp_;
};
