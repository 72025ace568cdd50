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
struct TMimeTypeEntry;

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

    // Fills the list from the table and shows table row keep, else the list's first row.
    void FormShow(std::int32_t keep = 0);
    void ListBoxClick();
    void NewBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void BrowseBtnClick();

private:
    // The table row of entry's type and extension; 0 when none.
    std::int32_t RowOf(const TMimeTypeEntry& entry) const;

    TMimeManager& table_;
};
