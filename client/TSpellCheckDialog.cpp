#include "client/TSpellCheckDialog.h"

#include "platform/gui/Guarded.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSpellCheckDialog::TSpellCheckDialog(SpellCheckPass& pass, QWidget* parent) : QDialog(parent), pass_(pass)
{
    setObjectName("SpellCheckDialog");
    setWindowTitle(tr("Spelling"));
    auto* grid = new QGridLayout(this);
    const auto label = [this](const char* name, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    WordEdt = new QLineEdit(this);
    WordEdt->setObjectName("WordEdt");
    WordEdt->setReadOnly(true);
    ChangeToEdt = new QLineEdit(this);
    ChangeToEdt->setObjectName("ChangeToEdt");
    SuggestionsLB = new QListWidget(this);
    SuggestionsLB->setObjectName("SuggestionsLB");
    grid->addWidget(label("WordLbl", tr("Not in dictionary:"), WordEdt), 0, 0);
    grid->addWidget(WordEdt, 0, 1);
    grid->addWidget(label("ChangeToLbl", tr("C&hange to:"), ChangeToEdt), 1, 0);
    grid->addWidget(ChangeToEdt, 1, 1);
    grid->addWidget(label("SuggestionsLbl", tr("&Suggestions:"), SuggestionsLB), 2, 0, Qt::AlignTop);
    grid->addWidget(SuggestionsLB, 2, 1);
    auto* buttons = new QVBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    ChangeBtn = button("ChangeBtn", tr("&Change"));
    IgnoreBtn = button("IgnoreBtn", tr("&Ignore"));
    AddBtn = button("AddBtn", tr("&Add"));
    CancelBtn = button("CancelBtn", tr("Cancel"));
    ChangeBtn->setDefault(true);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 3, 1);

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
    if (!word) {
        accept();
        return;
    }
    WordEdt->setText(word->Text);
    SuggestionsLB->clear();
    for (const QString& s : pass_.Suggestions())
        SuggestionsLB->addItem(s);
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
    if (!pass_.Current())
        return;
    const SpellCheckPass::Word word = *pass_.Current();
    const QString replacement = ChangeToEdt->text();
    pass_.Change(replacement);
    if (OnChange)
        OnChange(word, replacement);
    ShowCurrent();
}
