/*
 * Builds the thesaurus lookup over a Thesaurus that it only reads, and looks up the starting word
 * at once. LookUp fills the meanings list. Choosing a meaning fills the synonyms, and choosing a
 * synonym fills Replace with, minus any trailing note in parentheses. A new lookup comes from Look
 * Up, from a double-clicked synonym, or from Return on a changed lookup word, which the event
 * filter catches. Replace accepts the dialog, and Replacement returns the text to use.
 */
#include "client/TThesaurusDialog.h"

#include "client/SpellingDialogParts.h"
#include "platform/gui/Guarded.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>

TThesaurusDialog::TThesaurusDialog(const Thesaurus& thesaurus, const QString& word, QWidget* parent)
    : QDialog(parent), thesaurus_(thesaurus)
{
    setObjectName("ThesaurusDialog");
    setWindowTitle(tr("Thesaurus Lookup:"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* grid = new QGridLayout(this);
    LookupEdt = Named(new QLineEdit(this), "LookupEdt");
    ReplaceEdt = Named(new QLineEdit(this), "ReplaceEdt");
    MeaningsLB = Named(new QListWidget(this), "MeaningsLB");
    SynonymsLB = Named(new QListWidget(this), "SynonymsLB");
    grid->addWidget(BuddyLabel(this, "LookupLbl", tr("&Looked up:"), LookupEdt), 0, 0);
    grid->addWidget(LookupEdt, 1, 0);
    grid->addWidget(BuddyLabel(this, "ReplaceLbl", tr("R&eplace with:"), ReplaceEdt), 0, 1);
    grid->addWidget(ReplaceEdt, 1, 1);
    grid->addWidget(BuddyLabel(this, "MeaningsLbl", tr("&Meanings:"), MeaningsLB), 2, 0);
    grid->addWidget(MeaningsLB, 3, 0);
    grid->addWidget(BuddyLabel(this, "SynonymsLbl", tr("&Synonyms:"), SynonymsLB), 2, 1);
    grid->addWidget(SynonymsLB, 3, 1);
    auto* buttons = new QVBoxLayout;
    ReplaceBtn = ColumnButton(buttons, this, "ReplaceBtn", tr("&Replace"));
    LookupBtn = ColumnButton(buttons, this, "LookupBtn", tr("Look &Up"));
    CancelBtn = ColumnButton(buttons, this, "CancelBtn", tr("Cancel"));
    ReplaceBtn->setDefault(true);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2, 3, 1);

    // Clearing the meanings list sends row -1, which ShowMeaning treats as nothing to show.
    connect(MeaningsLB, &QListWidget::currentRowChanged, this, [this](int row) { ShowMeaning(row); });
    connect(SynonymsLB, &QListWidget::currentTextChanged, this, [this](const QString& s) {
        // The thesaurus notes a kind after some synonyms: "city (generic term)".
        static const QRegularExpression note(QStringLiteral(R"(\s*\([^()]*\)$)"));
        // The empty text sent when the list is cleared is skipped, so Replace with keeps the word
        // that was looked up.
        if (!s.isEmpty())
            ReplaceEdt->setText(QString(s).remove(note));
    });
    // A synonym double-clicked is looked up in turn.
    connect(SynonymsLB, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Guarded([&] { LookUp(item->text()); }); });
    LookupEdt->installEventFilter(this);
    connect(LookupBtn, &QPushButton::clicked, this, [this] { Guarded([this] { LookUp(LookupEdt->text()); }); });
    connect(ReplaceBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The lookup runs after the connections are made, so selecting the first meaning also fills
    // the synonyms.
    LookUp(word);
}

void TThesaurusDialog::LookUp(const QString& word)
{
    const QString w = word.trimmed();
    // The trimmed word is recorded even when nothing is found, so Return on the same text goes to
    // the default button.
    lookedUp_ = w;
    LookupEdt->setText(w);
    meanings_ = thesaurus_.Lookup(w.toStdString());
    // The thesaurus holds its words in small letters; "Happy" at a sentence's start is "happy".
    if (meanings_.empty() && w != w.toLower())
        meanings_ = thesaurus_.Lookup(w.toLower().toStdString());
    MeaningsLB->clear();
    SynonymsLB->clear();
    // Replace with starts as the word itself, and selecting the first synonym then overwrites it.
    ReplaceEdt->setText(w);
    for (const Thesaurus::Meaning& m : meanings_)
        MeaningsLB->addItem(QString::fromStdString(m.Definition));
    if (!meanings_.empty())
        MeaningsLB->setCurrentRow(0);
}

void TThesaurusDialog::ShowMeaning(int row)
{
    SynonymsLB->clear();
    // Rejects -1 from a cleared list and any row past the meanings held.
    if (row < 0 || row >= int(meanings_.size()))
        return;
    for (const std::string& s : meanings_[std::size_t(row)].Synonyms)
        SynonymsLB->addItem(QString::fromStdString(s));
    if (SynonymsLB->count() > 0)
        SynonymsLB->setCurrentRow(0);
}

bool TThesaurusDialog::eventFilter(QObject* watched, QEvent* e)
{
    // Return in the lookup field looks a newly typed word up; it must not
    // reach the default button, which would replace the text with the old
    // choice. For the word already looked up it is the default button's.
    if (watched == LookupEdt && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // The text is trimmed as LookUp trims it, so "word " still counts as the word already
        // looked up.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && LookupEdt->text().trimmed() != lookedUp_) {
            Guarded([this] { LookUp(LookupEdt->text()); });
            // Returning true consumes the key, so the default button never sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

QString TThesaurusDialog::Replacement() const { return ReplaceEdt->text(); }
