/*
 * Builds the spelling dialog over a SpellCheckPass that it does not own, and walks the user
 * through the pass's words. Each button calls the pass's Change, Ignore or Add and then
 * ShowCurrent. ShowCurrent fills the fields from the pass's current word, or accepts the dialog
 * once there is none. OnShowWord and OnChange let the creator follow the position and apply each
 * replacement to its own text.
 */
#include "client/TSpellCheckDialog.h"

#include "client/SpellingDialogParts.h"
#include "platform/gui/Guarded.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>

TSpellCheckDialog::TSpellCheckDialog(SpellCheckPass& pass, QWidget* parent) : QDialog(parent), pass_(pass)
{
    setObjectName("SpellCheckDialog");
    setWindowTitle(tr("Spelling"));
    auto* grid = new QGridLayout(this);
    WordEdt = Named(new QLineEdit(this), "WordEdt");
    WordEdt->setReadOnly(true);
    ChangeToEdt = Named(new QLineEdit(this), "ChangeToEdt");
    SuggestionsLB = Named(new QListWidget(this), "SuggestionsLB");
    grid->addWidget(BuddyLabel(this, "WordLbl", tr("Not in dictionary:"), WordEdt), 0, 0);
    grid->addWidget(WordEdt, 0, 1);
    grid->addWidget(BuddyLabel(this, "ChangeToLbl", tr("C&hange to:"), ChangeToEdt), 1, 0);
    grid->addWidget(ChangeToEdt, 1, 1);
    grid->addWidget(BuddyLabel(this, "SuggestionsLbl", tr("&Suggestions:"), SuggestionsLB), 2, 0, Qt::AlignTop);
    grid->addWidget(SuggestionsLB, 2, 1);
    auto* buttons = new QVBoxLayout;
    ChangeBtn = ColumnButton(buttons, this, "ChangeBtn", tr("&Change"));
    IgnoreBtn = ColumnButton(buttons, this, "IgnoreBtn", tr("&Ignore"));
    AddBtn = ColumnButton(buttons, this, "AddBtn", tr("&Add"));
    CancelBtn = ColumnButton(buttons, this, "CancelBtn", tr("Cancel"));
    ChangeBtn->setDefault(true);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 3, 1);

    // Choosing a suggestion copies it into Change to, which is the text Change uses.
    connect(SuggestionsLB, &QListWidget::currentTextChanged, ChangeToEdt, &QLineEdit::setText);
    connect(SuggestionsLB, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { ChangeBtnClick(); }); });
    connect(ChangeBtn, &QPushButton::clicked, this, [this] { Guarded([this] { ChangeBtnClick(); }); });
    connect(IgnoreBtn, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            pass_.Ignore();
            ShowCurrent();
        });
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            pass_.Add();
            ShowCurrent();
        });
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TSpellCheckDialog::ShowCurrent()
{
    const auto& word = pass_.Current();
    // With no current word the dialog accepts. A pass that holds no words therefore closes with OK
    // on the first call.
    if (!word) {
        accept();
        return;
    }
    WordEdt->setText(word->Text);
    SuggestionsLB->clear();
    for (const QString& s : pass_.Suggestions())
        SuggestionsLB->addItem(s);
    // With no suggestions, Change to holds the word itself, so pressing Change without editing
    // replaces the word with itself.
    if (SuggestionsLB->count() > 0)
        SuggestionsLB->setCurrentRow(0);
    else
        ChangeToEdt->setText(word->Text);
    ChangeToEdt->setFocus();
    if (OnShowWord)
        OnShowWord(*word);
}

void TSpellCheckDialog::ChangeBtnClick()
{
    // A double-click can arrive after the pass has ended, so there may be no word to change.
    if (!pass_.Current())
        return;
    // The word is copied before Change, because Change moves the pass on and Current then names
    // the next word. OnChange needs the old word.
    const SpellCheckPass::Word word = *pass_.Current();
    const QString replacement = ChangeToEdt->text();
    pass_.Change(replacement);
    if (OnChange)
        OnChange(word, replacement);
    ShowCurrent();
}
