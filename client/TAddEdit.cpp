/*
 * Runs the address book entry dialog and the Add, Edit and Erase commands built on it. The dialog
 * lays out six labelled edits from a table of rows, turning their text into bytes and back through
 * the screen codec. OkBtnClick runs the entry checks and either accepts or points the user at the
 * first bad field. Each command takes the viewer's book and, for Edit and Erase, its selected
 * index. It applies the change, refreshes the viewer and then keeps the book's changes; a missing
 * book or selection makes the command do nothing.
 */
#include "client/TAddEdit.h"

#include "client/MenuItems.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"
#include "store/records/TAddressBookEntry.h"
#include "store/TAddressBook.h"
#include "store/views/FormPosition.h"
#include "store/views/TAddressBookViewer.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <QLineEdit>
#include <QPushButton>

TAddEdit::TAddEdit(QWidget* owner) : QDialog(owner)
{
    setObjectName("AddEdit");
    SetDialogBorder(this, BorderIcons::None);
    resize(318, 228);
    QFont bold("MS Sans Serif", 8);
    bold.setBold(true);
    setFont(bold);
    struct Row {
        const char* label;
        const char* labelName;
        QLineEdit** edit;
        const char* name;
        int top, length;
    };
    // Each row gives the label text and name, the member that receives the edit, its name, its top
    // in pixels and its maximum length, where 0 means no limit.
    const Row rows[] = {
        {"Last Name:", "Label1", &LastEdt, "LastEdt", 8, 40},
        {"First Name:", "Label2", &FirstEdt, "FirstEdt", 34, 40},
        {"Organization:", "Label3", &OrgEdt, "OrgEdt", 59, 60},
        // No limit on the addresses: a cut one would name someone else, so
        // one that does not fit is refused on OK instead.
        {"Home E-Mail:", "Label4", &HomeEdt, "HomeEdt", 85, 0},
        {"Work E-Mail:", "Label5", &WorkEdt, "WorkEdt", 110, 0},
        {"Nickname:", "Label6", &NickEdt, "NickEdt", 136, 20},
    };
    // The designed column of the edits, moved right when this font's labels are wider.
    int editLeft = 88;
    // The edits sit 6 pixels right of the widest label, which starts at x 8. For example, a label
    // 80 pixels wide gives 8 + 80 + 6 = 94, which beats 88, so the edits start at 94 and the
    // dialog becomes 324 wide.
    for (const Row& r : rows)
        editLeft = std::max(editLeft, 8 + QFontMetrics(bold).horizontalAdvance(tr(r.label)) + 6);
    resize(editLeft + 230, 228);
    for (const Row& r : rows) {
        auto* label = new QLabel(tr(r.label), this);
        label->setObjectName(r.labelName);
        label->move(8, r.top + 3);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(r.name);
        edit->setGeometry(editLeft, r.top, 213, 21);
        // setMaxLength is skipped for a length of 0, which leaves the address edits at QLineEdit's
        // own default limit.
        if (r.length)
            edit->setMaxLength(r.length);
        edit->setStyleSheet("QLineEdit { background: white; }");
        *r.edit = edit;
    }
    BitBtn1 = new QPushButton(tr("OK"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn1->setGeometry(72, 176, 81, 27);
    SetHint(BitBtn1, tr("| Save record"));
    BitBtn2 = new QPushButton(tr("Cancel"), this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(168, 176, 81, 27);
    SetHint(BitBtn2, tr("| Cancel changes"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { OkBtnClick(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    Guarded([this] { RestoreFormPosition(this, "AddEdit"); });
}

TAddEdit::~TAddEdit()
{
    try {
        SaveFormPosition(this, "AddEdit");
    } catch (...) {
        // A settings file that cannot be written must not stop the dialog from closing.
    }
}

AddressEntryInput TAddEdit::Input() const
{
    // The six fields go in the order the AddressEntryInput aggregate declares them: last, first,
    // organization, home, work and nickname.
    return {ScreenToBytes(LastEdt->text()), ScreenToBytes(FirstEdt->text()), ScreenToBytes(OrgEdt->text()),
            ScreenToBytes(HomeEdt->text()), ScreenToBytes(WorkEdt->text()),  ScreenToBytes(NickEdt->text())};
}

void TAddEdit::SetInput(const AddressEntryInput& input)
{
    LastEdt->setText(BytesToScreen(input.LastName));
    FirstEdt->setText(BytesToScreen(input.FirstName));
    OrgEdt->setText(BytesToScreen(input.Organization));
    HomeEdt->setText(BytesToScreen(input.HomeEMail));
    WorkEdt->setText(BytesToScreen(input.WorkEMail));
    NickEdt->setText(BytesToScreen(input.NickName));
}

void TAddEdit::OkBtnClick()
{
    AddressEntryInput input = Input();
    // Check works on this copy of the input, so any change it makes to the names shows up in
    // input.LastName and input.FirstName below.
    const auto problem = input.Check();
    // The names the checks passed show their capital letters, also when a later check fails.
    LastEdt->setText(BytesToScreen(input.LastName));
    FirstEdt->setText(BytesToScreen(input.FirstName));
    if (!problem) {
        done(QDialog::Accepted);
        return;
    }
    // The box is shown before the focus moves, so the edit to mend has the focus once the box is
    // closed.
    MessageService::MessageDlg(problem->Message, MsgDlgType::Information, mbOK, "Input Error");
    using F = AddressEntryInput::Field;
    (problem->Focus == F::LastName    ? LastEdt
     : problem->Focus == F::FirstName ? FirstEdt
     : problem->Focus == F::WorkEMail ? WorkEdt
                                      : HomeEdt)
        ->setFocus();
}

// With no book the command returns before any dialog is shown.
void AddAddressBookEntry(QWidget* owner, TAddressBookViewer* viewer)
{
    TAddressBook* book = viewer->AddressBook();
    if (!book)
        return;
    TAddEdit dialog(owner);
    dialog.setWindowTitle(QObject::tr("Add entry to address book"));
    if (ModalRunner::ShowModal(&dialog) != QDialog::Accepted)
        return;
    // A new default entry gets the dialog's fields, and AddEntry stores it.
    TAddressBookEntry e;
    dialog.Input().ApplyTo(e);
    book->AddEntry(e);
    viewer->RefreshList();
    book->KeepChanges();
}

void EditAddressBookEntry(QWidget* owner, TAddressBookViewer* viewer)
{
    TAddressBook* book = viewer->AddressBook();
    const std::int32_t i = viewer->SelectedEntryIndex();
    // A negative index means the viewer has no selected entry.
    if (!book || i < 0)
        return;
    TAddEdit dialog(owner);
    dialog.setWindowTitle(QObject::tr("Edit entry"));
    TAddressBookEntry e;
    // The stored entry is read first and the edits are applied over it, so ModifyEntry receives
    // that entry with the dialog's changes.
    book->GetEntry(i, e);
    dialog.SetInput(AddressEntryInput::From(e));
    if (ModalRunner::ShowModal(&dialog) != QDialog::Accepted)
        return;
    dialog.Input().ApplyTo(e);
    book->ModifyEntry(i, e);
    viewer->RefreshList();
    book->KeepChanges();
}

void EraseAddressBookEntry(TAddressBookViewer* viewer)
{
    TAddressBook* book = viewer->AddressBook();
    const std::int32_t i = viewer->SelectedEntryIndex();
    if (!book || i < 0)
        return;
    // The entry at the selected index is deleted at once, without asking the user first.
    book->DeleteEntry(i);
    viewer->RefreshList();
    book->KeepChanges();
}
