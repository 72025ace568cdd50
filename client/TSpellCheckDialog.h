#pragma once
// The interactive spelling check: shows each misspelt word of a check with
// its suggestions, and Change, Ignore and Add move the check on. It closes
// with OK when the check has passed its last word, with Cancel when stopped.

#include "client/core/SpellCheckPass.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

class TSpellCheckDialog : public QDialog {
    Q_OBJECT
public:
    TSpellCheckDialog(SpellCheckPass& pass, QWidget* parent = nullptr);

    // The word the check stands at is to be shown in the text.
    std::function<void(const SpellCheckPass::Word&)> OnShowWord;
    // word was changed to replacement: the text takes the same change.
    std::function<void(const SpellCheckPass::Word& word, const QString& replacement)> OnChange;

    // Shows the word the check stands at; closes with OK when there is none.
    // The creator calls it once its events are set.
    void ShowCurrent();

    QLineEdit *WordEdt, *ChangeToEdt;
    QListWidget* SuggestionsLB;
    QPushButton *ChangeBtn, *IgnoreBtn, *AddBtn, *CancelBtn;

private:
    void ChangeBtnClick();

    SpellCheckPass& pass_;
};
