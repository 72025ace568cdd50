#pragma once
// The address selection dialog: the user picks addresses of the address book
// into the To, cc and Bcc lists, loads and saves each list as a recipient
// list file, and can add, edit and erase entries of the book. Its caller
// fills the three lists, shows it modally and takes them back after OK.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

struct AddressBookPanel;
struct ClientContext;
class QListWidget;
class QMimeData;
class QPushButton;

class TAddressForm : public QDialog {
    Q_OBJECT
public:
    TAddressForm(ClientContext& context, QWidget* owner);
    ~TAddressForm() override;

    // The view (0 compact, 1 expanded) and sort order (0 last name, 1 first
    // name, 2 address) of the last dialog: read when it is shown, written
    // back when it closes.
    static inline int ViewOption = 1;
    static inline int SortOrder = 0;

    // A list by its tag: 1 To, 2 cc, 3 Bcc; any other tag is the To list.
    QListWidget* TargetList(int tag) const;
    // The entries of a list, in order, as bytes; and the list set to entries.
    std::vector<std::string> Entries(int tag) const;
    void SetEntries(int tag, const std::vector<std::string>& entries);

    // "To >>", "cc >>", "Bcc >>": the selected book entry's addresses into the list.
    void ToBtnClick(int tag);
    // "<<": the list's focused entry goes.
    void ToRemoveBtnClick(int tag);
    // Every drag of this program's own is welcome; a drop does something only
    // when it comes from the address list.
    static bool ToListDragOver(const QMimeData* data);
    void ToListDragDrop(int tag, const QMimeData* data);
    // "Load" and "Save" of a list through the file dialog.
    void LoadList(int tag);
    void SaveList(int tag);

    std::unique_ptr<AddressBookPanel> Panel;
    QPushButton *ToBtn, *ToRemoveBtn, *LoadToBtn, *SaveToBtn;
    QPushButton *ccBtn, *ccRemoveBtn, *LoadccBtn, *SaveccBtn;
    QPushButton *BccBtn, *BccRemoveBtn, *LoadBccBtn, *SaveBccBtn;
    QListWidget *ToList, *ccList, *BccList;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormShow();
    void FormClose();
    // Adds the addresses of the selected book entry to the list of tag.
    void AddSelectedEntry(int tag);

    ClientContext& context_;
    // The settings were read by this showing: only then are they written back.
    bool settingsRead_ = false;
};
