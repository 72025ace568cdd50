/*
 * Builds the spelling setup dialog from a SpellingSetup and a SpellChecker, both read only. The
 * combo box lists the installed languages plus the configured one. The list shows the user words,
 * and Remove takes the current one out of the list and records it in removed_. Nothing is applied
 * here: after OK, the caller reads Language() and RemovedWords().
 */
#include "client/TSpellSetupDialog.h"

#include "client/SpellingDialogParts.h"
#include "client/core/SpellingSetup.h"
#include "platform/SpellChecker.h"

#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

TSpellSetupDialog::TSpellSetupDialog(const SpellingSetup& setup, const SpellChecker& checker, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("SpellSetupDialog");
    setWindowTitle(tr("Spelling Setup"));
    auto* grid = new QGridLayout(this);
    LanguageCB = Named(new QComboBox(this), "LanguageCB");
    std::vector<std::string> languages = SpellChecker::Languages();
    // A configured language whose dictionary went away stays choosable.
    if (std::find(languages.begin(), languages.end(), setup.Language) == languages.end())
        languages.insert(languages.begin(), setup.Language);
    for (const std::string& l : languages)
        LanguageCB->addItem(QString::fromStdString(l));
    LanguageCB->setCurrentText(QString::fromStdString(setup.Language));
    UserWordsLB = Named(new QListWidget(this), "UserWordsLB");
    for (const std::string& w : checker.UserWords())
        UserWordsLB->addItem(QString::fromStdString(w));
    grid->addWidget(BuddyLabel(this, "DictionaryLbl", tr("&Dictionary:"), LanguageCB), 0, 0);
    grid->addWidget(LanguageCB, 0, 1);
    grid->addWidget(BuddyLabel(this, "UserWordsLbl", tr("&User dictionary:"), UserWordsLB), 1, 0, Qt::AlignTop);
    grid->addWidget(UserWordsLB, 1, 1);
    const auto button = [this](const char* name, const QString& caption) {
        return Named(new QPushButton(caption, this), name);
    };
    RemoveBtn = button("RemoveBtn", tr("&Remove"));
    grid->addWidget(RemoveBtn, 1, 2, Qt::AlignTop);
    auto* row = new QHBoxLayout;
    row->addStretch();
    OKBtn = button("OKBtn", tr("OK"));
    CancelBtn = button("CancelBtn", tr("Cancel"));
    OKBtn->setDefault(true);
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    grid->addLayout(row, 2, 0, 1, 3);
    connect(RemoveBtn, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = UserWordsLB->currentItem()) {
            // Removed words are recorded in the order they were removed. The checker's own word
            // list is not changed here.
            removed_.push_back(item->text().toStdString());
            // Deleting the item also takes it out of the list widget.
            delete item;
        }
    });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns whatever text the combo box shows, including a configured language that is not
// installed.
std::string TSpellSetupDialog::Language() const { return LanguageCB->currentText().toStdString(); }
