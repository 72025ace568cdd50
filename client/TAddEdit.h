#pragma once
// The entry dialog of the address book: one entry's six fields, checked
// before the dialog closes with OK. Its caller sets the caption and fills it.

#include "client/core/AddressEntryInput.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TAddressBookViewer;

class TAddEdit : public QDialog {
    Q_OBJECT
public:
    explicit TAddEdit(QWidget* owner);
    ~TAddEdit() override;

    // The edits as bytes, and back.
    AddressEntryInput Input() const;
    void SetInput(const AddressEntryInput& input);

    // Closes with OK when the checks pass; otherwise says why in an "Input
    // Error" box and puts the focus on the edit to mend.
    void OkBtnClick();

    QLineEdit *LastEdt, *FirstEdt, *OrgEdt, *HomeEdt, *WorkEdt, *NickEdt;
    QPushButton *BitBtn1, *BitBtn2;
};

// The Add, Edit and Erase (Delete) commands of both address book windows:
// each works on the book of viewer and refreshes it. Edit and Erase do
// nothing without a selected entry; Erase does not ask.
void AddAddressBookEntry(QWidget* owner, TAddressBookViewer* viewer);
void EditAddressBookEntry(QWidget* owner, TAddressBookViewer* viewer);
void EraseAddressBookEntry(TAddressBookViewer* viewer);
