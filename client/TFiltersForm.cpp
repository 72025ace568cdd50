/*
 * Two settings dialogs: the filter lists of the user mailboxes, and the kill list. In the filters
 * dialog, choosing a mailbox in the combo box reads that mailbox's filter file into a sorted list.
 * Each Add, Update or Delete then rewrites the whole file through SaveList. The only setting it
 * keeps in memory is the "Use Filters" tick, which RunFiltersDialog stores only when the dialog is
 * accepted. The kill dialog loads "KillFile" once, changes only the list box, and writes the rows
 * back in CheckAll. In both lists, every row goes in through InsertSorted, so rows stay in
 * case-insensitive order.
 */
#include "client/TFiltersForm.h"

#include "client/ClientContext.h"
#include "client/core/KillList.h"
#include "client/core/MailboxFilters.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/TextCodec.h"
#include "platform/TextFile.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <sys/stat.h>

namespace {
// True only when stat succeeds and the path is a regular file; a directory of that name counts as
// absent.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the rows in display order. That is sorted order, because every row is added through
// InsertSorted.
std::vector<std::string> ListLines(const QListWidget* list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(ScreenToBytes(list->item(i)->text()));
    return lines;
}

// Each line goes through InsertSorted, so the order of the file's lines does not matter. Duplicate
// lines become separate rows.
void FillSorted(QListWidget* list, const std::vector<std::string>& lines)
{
    list->clear();
    for (const auto& line : lines)
        InsertSorted(list, BytesToScreen(line));
}

// Runs f inside Guarded on each click. Because the button is the context object, the connection
// ends when the button is destroyed.
template <class F>
void OnClick(QPushButton* button, F f)
{
    QObject::connect(button, &QPushButton::clicked, button, [f] { Guarded(f); });
}

// Renames a child button "HelpBtn" to "BitBtn1" when one exists, and does nothing otherwise.
void NameHelpButton(QDialog* dialog)
{
    if (auto* help = dialog->findChild<QPushButton*>("HelpBtn"))
        help->setObjectName("BitBtn1");
}
} // namespace

// Walks past every row that compares less than or equal, ignoring case, so a new text goes after
// any equal ones. For example, with rows "apple", "Banana", "cherry", inserting "banana" passes
// "apple" and the equal "Banana", stops at "cherry", and returns row 2.
int InsertSorted(QListWidget* list, const QString& text)
{
    int row = 0;
    while (row < list->count() && QString::compare(list->item(row)->text(), text, Qt::CaseInsensitive) <= 0)
        ++row;
    list->insertItem(row, text);
    return row;
}

TFiltersForm::TFiltersForm(QWidget* owner, ClientContext& context)
    : TSettingsDialog(owner, "FiltersForm", tr("Filters Setup"), 47), context_(context)
{
    auto* content = new QVBoxLayout;
    auto* editor = NamedWidget<QGroupBox>("GroupBox2", tr("Filter Editor:"));
    auto* grid = new QGridLayout(editor);
    Label2 = NamedWidget<QLabel>("Label2", tr("Mailbox:"));
    MailBoxNames = NamedWidget<QComboBox>("MailBoxNames");
    Label1 = NamedWidget<QLabel>("Label1", tr("Active Filters:"));
    FiltersList = NamedWidget<QListWidget>("FiltersList");
    Label3 = NamedWidget<QLabel>("Label3", tr("Filter:"));
    Edit1 = NamedWidget<QLineEdit>("Edit1");
    AddBtn = NamedWidget<QPushButton>("AddBtn", tr("Add"));
    DeleteBtn = NamedWidget<QPushButton>("DeleteBtn", tr("Delete"));
    UpdateBtn = NamedWidget<QPushButton>("UpdateBtn", tr("Update"));
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(MailBoxNames, 0, 1, 1, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(FiltersList, 1, 1, 1, 3);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Edit1, 2, 1, 1, 3);
    grid->addWidget(AddBtn, 3, 1);
    grid->addWidget(DeleteBtn, 3, 2);
    grid->addWidget(UpdateBtn, 3, 3);
    content->addWidget(editor);
    auto* use = NamedWidget<QGroupBox>("GroupBox1", tr("Use Filters:"));
    UseFiltersCB = NamedWidget<QCheckBox>("UseFiltersCB", tr("Use mailbox filters when retreiving mail"));
    (new QVBoxLayout(use))->addWidget(UseFiltersCB);
    content->addWidget(use);
    AddButtons(content, "Button1");
    CancelButton()->hide(); // OK is the only way out
    NameHelpButton(this);

    LoadSettings();
    const auto& lines = context_.Mailbox->MailBoxes();
    // Mailbox numbers are 1-based, so line n is lines[n - 1]. The combo box index j therefore
    // stands for mailbox number j + kFirstUserMailbox. A line without '=' still adds an entry,
    // with an empty title, so this mapping does not shift.
    for (int n = kFirstUserMailbox; n <= int(lines.size()); ++n) {
        const std::string& line = lines[n - 1];
        const auto eq = line.find('=');
        const std::string title = eq == std::string::npos ? std::string() : line.substr(eq + 1, 999);
        MailBoxNames->addItem(BytesToScreen(title));
    }
    // The handler is connected only below, so it is called directly here to load the first
    // mailbox's list.
    MailBoxNames->setCurrentIndex(MailBoxNames->count() > 0 ? 0 : -1);
    MailBoxNamesChange();
    connect(MailBoxNames, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { MailBoxNamesChange(); }); });
    connect(FiltersList, &QListWidget::itemClicked, this, [this] { FiltersListClick(); });
    OnClick(AddBtn, [this] { AddBtnClick(); });
    OnClick(DeleteBtn, [this] { DeleteBtnClick(); });
    OnClick(UpdateBtn, [this] { UpdateBtnClick(); });
    MailBoxNames->setFocus();
    RestorePosition();
}

void TFiltersForm::MailBoxNamesChange()
{
    const int j = MailBoxNames->currentIndex();
    // A missing file leaves the list empty while filterFile_ stays set, so Add can still save to
    // that path.
    filterFile_ = j < 0 ? std::string() : FilterFilePath(*context_.Mailbox, j + kFirstUserMailbox);
    FiltersList->clear();
    if (!filterFile_.empty() && FileExists(filterFile_))
        FillSorted(FiltersList, ReadTextLines(filterFile_));
}

void TFiltersForm::FiltersListClick()
{
    if (auto* item = FiltersList->currentItem())
        Edit1->setText(item->text());
}

// Shows the refusal itself; callers only need to stop when this returns true.
bool TFiltersForm::RefusedLeadingBlank() const
{
    if (!Edit1->text().startsWith(' '))
        return false;
    MessageService::ShowMessage("You cannot use a space as the first character in a filter");
    return true;
}

void TFiltersForm::SaveList()
{
    // Rewrites the whole file from the rows, not just the changed entry. The editor is then left
    // holding one space, so pressing Add or Update again without typing hits the leading-blank
    // refusal.
    SaveFilterFile(filterFile_, ListLines(FiltersList));
    Edit1->setText(" ");
    // The row that took the place of a changed one was not chosen by the user.
    FiltersList->clearSelection();
}

void TFiltersForm::AddBtnClick()
{
    // Needs a chosen mailbox, some text, and no leading blank. A text already in the list is added
    // as another row.
    if (filterFile_.empty() || Edit1->text().isEmpty() || RefusedLeadingBlank())
        return;
    InsertSorted(FiltersList, Edit1->text());
    SaveList();
}

int TFiltersForm::SelectedRow() const
{
    // Looks at the selection, not the current item. Because SaveList clears the selection, Update
    // and Delete need a fresh click after each save.
    const auto selected = FiltersList->selectedItems();
    return selected.isEmpty() ? -1 : FiltersList->row(selected.first());
}

void TFiltersForm::UpdateBtnClick()
{
    const int row = SelectedRow();
    if (filterFile_.empty() || row < 0 || Edit1->text().isEmpty() || RefusedLeadingBlank())
        return;
    // The edited text is re-inserted at its sorted place, which can be a different row from the
    // one removed.
    delete FiltersList->takeItem(row);
    InsertSorted(FiltersList, Edit1->text());
    SaveList();
}

void TFiltersForm::DeleteBtnClick()
{
    const int row = SelectedRow();
    // Needs a selected row and some editor text, even though the text is not used for the delete.
    if (filterFile_.empty() || row < 0 || Edit1->text().isEmpty())
        return;
    delete FiltersList->takeItem(row);
    SaveList();
}

void TFiltersForm::reject()
{
    // OK is the only way out, so Escape keeps the dialog and its "Use Filters"
    // tick; only an ending program closes it so.
    if (ProgramEnd::Requested())
        QDialog::reject();
}

TKillForm1::TKillForm1(QWidget* owner, ClientContext& context)
    : TSettingsDialog(owner, "KillForm", tr("Kill File Setup"), 46),
      path_(FindFileNoCase(context.Mailbox->MailBoxDirectory(), "KillFile"))
{
    auto* content = new QVBoxLayout;
    Label2 = NamedWidget<QLabel>("Label2", tr("Kill item:"));
    Edit1 = NamedWidget<QLineEdit>("Edit1");
    Label1 = NamedWidget<QLabel>("Label1",
                                 tr("Kill any new messages containing this text  in the From, To or Subject headers:"));
    Label1->setWordWrap(true);
    KillListBox = NamedWidget<QListWidget>("KillListBox");
    content->addWidget(Label2);
    content->addWidget(Edit1);
    content->addWidget(Label1);
    auto* row = new QHBoxLayout;
    row->addWidget(KillListBox, 1);
    auto* buttons = new QVBoxLayout;
    New = NamedWidget<QPushButton>("New", tr("New"));
    Add = NamedWidget<QPushButton>("Add", tr("Add"));
    Modify = NamedWidget<QPushButton>("Modify", tr("Modify"));
    Delete = NamedWidget<QPushButton>("Delete", tr("Delete"));
    for (auto* b : {New, Add, Modify, Delete})
        buttons->addWidget(b);
    buttons->addStretch();
    row->addLayout(buttons);
    content->addLayout(row);
    AddButtons(content, "OK");
    CancelButton()->setObjectName("Cancel");
    NameHelpButton(this);

    // Without the file the list starts empty; CheckAll later writes it at path_.
    if (FileExists(path_))
        FillSorted(KillListBox, ReadTextLines(path_));
    connect(KillListBox, &QListWidget::itemClicked, this, [this] { KillListBoxClick(); });
    OnClick(New, [this] { NewClick(); });
    OnClick(Add, [this] { AddClick(); });
    OnClick(Modify, [this] { ModifyClick(); });
    OnClick(Delete, [this] { DeleteClick(); });
    Edit1->setFocus();
    RestorePosition();
}

void TKillForm1::NewClick()
{
    Edit1->clear();
    Edit1->setFocus(); // the next typed text is the new entry
}

void TKillForm1::AddClick()
{
    // An entry of blanks only would kill every message.
    const QString text = Edit1->text();
    if (!KillList::Usable(ScreenToBytes(text)))
        return;
    // A text already present, ignoring case, is not added again. The new row becomes current.
    for (int i = 0; i < KillListBox->count(); ++i)
        if (QString::compare(KillListBox->item(i)->text(), text, Qt::CaseInsensitive) == 0)
            return;
    KillListBox->setCurrentRow(InsertSorted(KillListBox, text));
}

void TKillForm1::ModifyClick()
{
    const QString text = Edit1->text();
    // Acts on the current item whether or not it is selected, and does no duplicate check.
    if (!KillListBox->currentItem() || !KillList::Usable(ScreenToBytes(text)))
        return;
    delete KillListBox->takeItem(KillListBox->currentRow());
    KillListBox->setCurrentRow(InsertSorted(KillListBox, text));
}

void TKillForm1::DeleteClick()
{
    // Removes a row only when the current item is also selected. The list then always moves to row
    // 0 and shows that row's text, or clears the editor once the list is empty.
    if (KillListBox->currentItem() && KillListBox->currentItem()->isSelected())
        delete KillListBox->takeItem(KillListBox->currentRow());
    if (KillListBox->count() == 0) {
        Edit1->clear();
        return;
    }
    KillListBox->setCurrentRow(0);
    Edit1->setText(KillListBox->item(0)->text());
}

void TKillForm1::KillListBoxClick()
{
    if (auto* item = KillListBox->currentItem())
        Edit1->setText(item->text());
}

bool TKillForm1::CheckAll()
{
    // Writes the rows in display order and always returns true.
    WriteTextLines(path_, ListLines(KillListBox));
    return true;
}

void RunFiltersDialog(QWidget* owner, ClientContext& context)
{
    auto dialog = std::make_unique<TFiltersForm>(owner, context);
    // Settings are loaded before reading them, so the tick shows the stored value. Filter list
    // edits are already on disk whatever the dialog's result.
    LoadSettings();
    dialog->UseFiltersCB->setChecked(Settings.AdvOptions.UseFilters);
    if (ModalRunner::ShowModal(dialog.get()) != QDialog::Accepted)
        return;
    Settings.AdvOptions.UseFilters = dialog->UseFiltersCB->isChecked();
    SaveSettings();
}

void RunKillListDialog(QWidget* owner, ClientContext& context)
{
    auto dialog = std::make_unique<TKillForm1>(owner, context);
    // The result is ignored here; the kill list is written in CheckAll.
    ModalRunner::ShowModal(dialog.get());
}
