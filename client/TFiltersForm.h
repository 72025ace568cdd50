#pragma once
// The filter lists of the user mailboxes ("Filters Setup") and the kill list
// ("Kill File Setup"). Every change of a filter list is on disk at once; the
// kill list is written on OK.

#include "client/TSettingsDialog.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
struct ClientContext;

class TFiltersForm : public TSettingsDialog {
public:
    TFiltersForm(QWidget* owner, ClientContext& context);

    QLabel *Label1, *Label2, *Label3;
    QComboBox* MailBoxNames;
    QListWidget* FiltersList;
    QLineEdit* Edit1;
    QPushButton *AddBtn, *DeleteBtn, *UpdateBtn;
    QCheckBox* UseFiltersCB;

    void MailBoxNamesChange();
    void FiltersListClick();
    void AddBtnClick();
    void DeleteBtnClick();
    void UpdateBtnClick();

    // The current filter file; empty when no user mailbox is selected.
    const std::string& FilterFile() const { return filterFile_; }

    // Escape and the window's close do nothing: OK is the only way out.
    void reject() override;

private:
    bool RefusedLeadingBlank() const;
    // The row of the entry the user selected; -1 when none is.
    int SelectedRow() const;
    void SaveList();

    ClientContext& context_;
    std::string filterFile_;
};

class TKillForm1 : public TSettingsDialog {
public:
    TKillForm1(QWidget* owner, ClientContext& context);

    QLabel *Label1, *Label2;
    QLineEdit* Edit1;
    QListWidget* KillListBox;
    QPushButton *New, *Add, *Modify, *Delete;

    void NewClick();
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void KillListBoxClick();

protected:
    // Writes the list to "KillFile".
    bool CheckAll() override;

private:
    std::string path_;
};

// The main window's commands; the filters dialog sets UseFilters on OK.
void RunFiltersDialog(QWidget* owner, ClientContext& context);
void RunKillListDialog(QWidget* owner, ClientContext& context);

// Inserts text into list in the order of a sorted list box (without regard
// to case) and returns its row.
int InsertSorted(QListWidget* list, const QString& text);
