#pragma once
// The controls both address book windows carry: the list control, Add, Edit,
// Erase (or Delete), Compact and Verbose, and the sort order. The panel
// places them on its window at the given bounds and runs Add, Edit and Erase;
// the window adds what it remembers of the view and the sort order.

#include <QRect>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TAddressBook;
class TAddressBookViewer;

struct AddressBookPanel {
    struct Layout {
        QRect Viewer, Add, Edit, Delete, Compact, Expanded;
        QPoint Label;
        QRect Sort;
        const char *DeleteCaption, *SortCaption;
        const char *AddHint, *EditHint, *DeleteHint, *CompactHint, *ExpandedHint;
    };
    // Builds the controls on form; Add and Edit open the entry dialog owned by form.
    AddressBookPanel(QWidget* form, const Layout& layout);

    // Shows book, expanded and by last name, with "Last Name" selected.
    void Show(TAddressBook* book);

    // After Compact or Verbose (0 or 1) and after a sort order was picked (0..2).
    std::function<void(int view)> OnViewChosen;
    std::function<void(int order)> OnSortChosen;

    TAddressBookViewer* AddressBookViewer;
    QPushButton *AddBtn, *EditBtn, *DeleteBtn;
    QToolButton *CompactBtn, *ExpandedBtn;
    QButtonGroup* ViewGroup;
    QLabel* Label1;
    QComboBox* SortLB;

    void CompactBtnClick();
    void ExpandedBtnClick();
    // The selected item of SortLB sets the sort order; none selected does nothing.
    void SortLBClick();
};
