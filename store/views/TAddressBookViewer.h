#pragma once
// The address book shown like a page of a ring binder: a binder strip on the
// left, the entries in the middle and letter tabs on the right. The selected
// tab shows the entries whose sort key begins with its letter; the sort order
// decides the key, the row texts and their order.

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "store/views/InProcessDrag.h"
#include "store/TAddressBook.h"

class QFrame;
class QPainter;
class TAddressBook;
class TAddressBookList;

enum TAddressBookView { abvCompact, abvExpanded };
enum TAddressBookViewerSort { absLastName, absFirstName, absEMail };

class TAddressBookViewer : public QWidget {
    Q_OBJECT
public:
    explicit TAddressBookViewer(QWidget* parent = nullptr);

    // Applies the font again, which applies the view.
    void Loaded();

    // 1..26 for A..Z; not range checked.
    int SelectedTab() const { return selectedTab_; }
    void SetSelectedTab(int tab);
    TAddressBookView View() const { return view_; }
    // Row height follows at once; the rows stay.
    void SetView(TAddressBookView view);
    TAddressBook* AddressBook() const { return book_.data(); }
    void SetAddressBook(TAddressBook* book);
    TAddressBookViewerSort SortOrder() const { return sortOrder_; }
    void SetSortOrder(TAddressBookViewerSort order);
    QFont Font() const { return font_; }
    void SetFont(const QFont& font);

    // Rebuilds the rows from the book; the control does not follow the book by itself.
    void RefreshList();
    // The book index of the focused row; -1 when none.
    std::int32_t SelectedEntryIndex() const;

    // What a row of entry e shows: one line, or four (bold label, value).
    std::string CompactLine(const TAddressBookEntry& e) const;
    std::array<std::pair<std::string, std::string>, 4> ExpandedLines(const TAddressBookEntry& e) const;

    TAddressBookList* List() const { return list_; }
    QWidget* TabBox() const { return tabBox_; }
    QWidget* BinderBox() const { return binderBox_; }
    // Text height and column width of a letter tab with the current font.
    int TabHeight() const;
    int TabColumnWidth() const;

    // Parts' events.
    void PaintBinder(QPainter& p);
    void PaintTabs(QPainter& p);
    void TabsMouseDown(int X, int Y);
    void DrawEntry(QPainter& p, int row, const QRect& rect, bool selected);
    // How wide the row's longest line is drawn, so the list can scroll to its end.
    int EntryWidth(int row) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOut();

    int selectedTab_ = 1;
    QFrame* panel_;
    QWidget* binderBox_;
    QWidget* tabBox_;
    TAddressBookList* list_;
    TAddressBookView view_ = abvCompact;
    QPointer<TAddressBook> book_;
    TAddressBookViewerSort sortOrder_ = absLastName;
    QFont font_;
    InProcessDrag drag_;
};
