#pragma once
// "Mime Types": the editor of the whole MIME type table. Its changes are in
// the table at once and reach "mime.def" when the table is written.

#include "client/TSettingsDialog.h"

#include <cstdint>

class QHeaderView;
class QLabel;
class QListWidget;
class QPushButton;
class TMimeManager;

class TMimeEditor : public TSettingsDialog {
    Q_OBJECT
public:
    TMimeEditor(QWidget* owner, TMimeManager& table);

    QHeaderView* Header;
    QListWidget* ListBox;
    QLabel *Label2, *MIMEType, *Label1, *Description, *Label3, *Extension, *Label4, *MIMEApplication;
    QPushButton *BrowseBtn, *NewBtn, *EditBtn, *DeleteBtn, *Button5, *Button1;

    // The table row of the selected list row; 0 when none is selected.
    std::int32_t SelectedMimeNumber() const;

    // Fills the list from the table and shows its first row.
    void FormShow();
    void ListBoxClick();
    void NewBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void BrowseBtnClick();

private:
    TMimeManager& table_;
};
