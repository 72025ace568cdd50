/*
 * Shows the address book as a binder page. RefreshList files each book entry under a letter tab by
 * its sort key and builds row texts of key, separator and book index, which it sorts. EntryPainter
 * hands each row's painting and sizing to DrawEntry and EntryWidth, which read back the entry that
 * the row's index names. Two PaintBox surfaces paint the binder strip and the tab columns, and
 * presses on the tabs go to TabsMouseDown, which selects a tab and refreshes. An event filter on
 * the list's viewport arms and starts an in-process drag of the focused row.
 */
#include "store/views/TAddressBookViewer.h"

#include "platform/gui/Guarded.h"
#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"
#include "store/TAddressBook.h"
#include "store/views/TAddressBookList.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cctype>
#include <functional>

namespace {
// Rows are "key" + separator + index; the key only orders them.
const QChar kSeparator(0xAA);
// Fill of the selected tab, and of the line that joins it to the page.
const QColor kSilver(192, 192, 192);

// The tab a sort key is filed under: its first letter, a Latin letter with a
// mark under its base letter; anything else (another script, a digit, a sign,
// no key at all) under the last tab, so that no entry is under none.
char TabLetterOf(const std::string& key)
{
    // An empty key, or one whose text is empty, goes under the last tab.
    const QString text = BytesToScreen(key);
    if (text.isEmpty())
        return 'Z';
    // A character outside the basic plane takes two code units, so it is kept whole; its base is
    // then never ASCII and it falls to the last tab.
    const QString first = text.left(text.at(0).isHighSurrogate() ? 2 : 1);
    // Decomposition splits a letter such as "É" into "E" plus a combining mark, so the first unit
    // is the base letter: "Émile" is filed under 'E'.
    const QChar base = first.normalized(QString::NormalizationForm_D).at(0);
    // Only a plain ASCII letter takes its own tab, uppercased: "smith" gives 'S'.
    if (base.unicode() < 0x80 && std::isalpha(base.unicode()))
        return char(std::toupper(base.unicode()));
    // Latin letters whose mark is part of the letter and does not decompose.
    static const std::pair<char16_t, char> kUndecomposed[] = {
        {u'Ł', 'L'}, {u'ł', 'L'}, {u'Ø', 'O'}, {u'ø', 'O'}, {u'Đ', 'D'}, {u'đ', 'D'}, {u'Ħ', 'H'},
        {u'ħ', 'H'}, {u'Æ', 'A'}, {u'æ', 'A'}, {u'Œ', 'O'}, {u'œ', 'O'}, {u'ß', 'S'}, {u'ı', 'I'},
        {u'Ŧ', 'T'}, {u'ŧ', 'T'}, {u'Ŋ', 'N'}, {u'ŋ', 'N'}, {u'Ð', 'D'}, {u'ð', 'D'}};
    for (const auto& [letter, tab] : kUndecomposed)
        if (base.unicode() == letter)
            return tab;
    // Reached by digits, signs and letters of other scripts.
    return 'Z';
}

// A surface that its owner paints and that reports presses.
class PaintBox : public QWidget {
public:
    using QWidget::QWidget;
    // Set by the owner; a paint with no callback leaves the surface unpainted.
    std::function<void(QPainter&)> OnPaint;
    std::function<void(int x, int y)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        try {
            if (OnPaint)
                OnPaint(p);
        } catch (...) {
            // Painting never fails.
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Only left presses reach the callback, with the position truncated to whole pixels.
        if (OnMouseDown && e->button() == Qt::LeftButton)
            Guarded([&] { OnMouseDown(int(e->position().x()), int(e->position().y())); });
    }
};

// Lets the viewer draw and measure each row from the book entry behind it.
class EntryPainter : public QStyledItemDelegate {
public:
    EntryPainter(TAddressBookViewer* viewer, QObject* parent) : QStyledItemDelegate(parent), viewer_(viewer) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Save and restore keep the fonts and pens DrawEntry sets from leaking into the next row.
        painter->save();
        viewer_->DrawEntry(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Compact rows are one text line high; expanded rows are four lines plus two pixels for
        // the separator line DrawEntry draws at 4 * height + 1. The width comes from EntryWidth so
        // the sideways scroll reaches the row's end.
        const QFontMetrics fm(viewer_->Font());
        return QSize(viewer_->EntryWidth(index.row()),
                     viewer_->View() == abvCompact ? fm.height() : 4 * fm.height() + 2);
    }

private:
    TAddressBookViewer* viewer_;
};

// The index after the last separator: names may hold the separator character.
std::int32_t IndexOfRow(const QString& text)
{
    // The digits after the last separator: "SMITH JOHN" + separator + "12" gives 12. With no
    // separator the digits are empty and the conversion fails.
    const auto at = text.lastIndexOf(kSeparator);
    const QString digits = at < 0 ? QString() : text.mid(at + 1);
    bool ok = false;
    const int value = digits.toInt(&ok);
    // DrawEntry and EntryWidth catch this and show the row blank.
    if (!ok)
        throw EConvertError::NotAnInteger(digits.toStdString());
    return value;
}

// Home and work addresses joined by ", " only when both are set; either alone as it is; empty when
// there is none.
std::string Addresses(const TAddressBookEntry& e)
{
    std::string s = e.HomeEMail;
    if (!e.HomeEMail.empty() && !e.WorkEMail.empty())
        s += ", ";
    return s + e.WorkEMail;
}
} // namespace

// Every part is a child of the framed panel, which LayOut stretches over the whole viewer.
TAddressBookViewer::TAddressBookViewer(QWidget* parent)
    : QWidget(parent), panel_(new QFrame(this)), binderBox_(new PaintBox(panel_)), tabBox_(new PaintBox(panel_)),
      list_(new TAddressBookList(panel_)), font_(QStringLiteral("MS Sans Serif"), 8)
{
    setObjectName("TAddressBookViewer");
    panel_->setObjectName("Panel");
    binderBox_->setObjectName("BinderBox");
    tabBox_->setObjectName("TabBox");
    list_->setObjectName("List");
    resize(300, 260);
    panel_->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel_->setLineWidth(1);
    // The members are held as plain widgets, so the callbacks are set through the PaintBox type
    // they were made with.
    static_cast<PaintBox*>(binderBox_)->OnPaint = [this](QPainter& p) { PaintBinder(p); };
    auto* tabs = static_cast<PaintBox*>(tabBox_);
    tabs->OnPaint = [this](QPainter& p) { PaintTabs(p); };
    tabs->OnMouseDown = [this](int x, int y) { TabsMouseDown(x, y); };
    // The delegate is parented to the list and goes with it.
    list_->setItemDelegate(new EntryPainter(this, list_));
    // Rows differ in width: a long entry scrolls sideways to its end.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // One row at a time: SelectedEntryIndex reads the current item only.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own drag stays off; the event filter starts drags through InProcessDrag instead.
    list_->setDragEnabled(false);
    list_->viewport()->installEventFilter(this);
    // Applies the font to the list and the tabs, re-measures the rows and lays the parts out.
    SetFont(font_);
    LayOut();
}

void TAddressBookViewer::Loaded() { SetFont(font_); }

// Repaints the tabs and rebuilds the rows. Tab 27 or above matches no letter TabLetterOf can
// return, so the list comes out empty.
void TAddressBookViewer::SetSelectedTab(int tab)
{
    selectedTab_ = tab;
    tabBox_->update();
    RefreshList();
}

void TAddressBookViewer::SetView(TAddressBookView view)
{
    view_ = view;
    // Setting the font again and relaying out makes the view ask the delegate for every row's new
    // size.
    list_->setFont(font_);
    // The rows are measured again for their new height and width.
    list_->doItemsLayout();
    list_->viewport()->update();
}

// The book is watched by a QPointer: once it is destroyed, refreshing and drawing do nothing.
void TAddressBookViewer::SetAddressBook(TAddressBook* book)
{
    book_ = book;
    RefreshList();
}

void TAddressBookViewer::SetSortOrder(TAddressBookViewerSort order)
{
    sortOrder_ = order;
    RefreshList();
}

void TAddressBookViewer::SetFont(const QFont& font)
{
    font_ = font;
    list_->setFont(font);
    tabBox_->setFont(font);
    SetView(view_);
    LayOut();
}

// Text height plus six pixels of padding per tab.
int TAddressBookViewer::TabHeight() const { return QFontMetrics(font_).height() + 6; }

// One 'M' wide plus six pixels, so every capital fits.
int TAddressBookViewer::TabColumnWidth() const { return QFontMetrics(font_).horizontalAdvance(QChar('M')) + 6; }

void TAddressBookViewer::RefreshList()
{
    // Without a book the old rows stay as they were; they are not cleared.
    if (!book_)
        return;
    // Updates stay off while the rows are cleared and refilled, so the list repaints once.
    list_->setUpdatesEnabled(false);
    list_->clear();
    // Tab 1 gives 'A' (64 + 1), tab 26 gives 'Z'.
    const char letter = char(selectedTab_ + 64);
    std::vector<QString> rows;
    TAddressBookEntry e;
    // Book entries are numbered from 1 to NumEntries.
    for (std::int32_t i = 1; i <= book_->NumEntries(); ++i) {
        book_->GetEntry(i, e);
        std::string text;
        bool shown = false;
        switch (sortOrder_) {
        // Filed by last name; the row text "LAST FIRST" is the sort key.
        case absLastName:
            shown = TabLetterOf(e.LastName) == letter;
            text = AsciiUpperCase(e.LastName + " " + e.FirstName);
            break;
        case absFirstName:
            shown = TabLetterOf(e.FirstName) == letter;
            text = AsciiUpperCase(e.FirstName + " " + e.LastName);
            break;
        // An entry shows under the tab of either of its addresses, and one with no address under
        // the tab of an empty key. With home "bob@x" and work "anna@y" it shows under B as "BOB@X"
        // and under A as "ANNA@Y", since the home address is used only when it matched.
        case absEMail: {
            const bool home = !e.HomeEMail.empty() && TabLetterOf(e.HomeEMail) == letter;
            const bool work = !e.WorkEMail.empty() && TabLetterOf(e.WorkEMail) == letter;
            const bool none = e.HomeEMail.empty() && e.WorkEMail.empty() && TabLetterOf({}) == letter;
            shown = home || work || none;
            text = AsciiUpperCase(home ? e.HomeEMail : e.WorkEMail);
            break;
        }
        }
        // The index after the separator is what SelectedEntryIndex and the painter read back.
        if (shown)
            rows.push_back(BytesToScreen(text) + kSeparator + QString::number(i));
    }
    // Whole row texts are compared, so rows with the same key order by the index digits as text
    // ("10" before "2"); the stable sort keeps book order only for texts that compare equal.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const auto& row : rows)
        list_->addItem(row);
    list_->setUpdatesEnabled(true);
}

// -1 when no row is current.
std::int32_t TAddressBookViewer::SelectedEntryIndex() const
{
    const QListWidgetItem* item = list_->currentItem();
    return item ? IndexOfRow(item->text()) : -1;
}

void TAddressBookViewer::DrawEntry(QPainter& p, int row, const QRect& rect, bool selected)
{
    // Without a book nothing is painted, not even the background.
    if (!book_)
        return;
    const QPalette& pal = list_->palette();
    // The background goes down first, so a blank or stale row still shows whether it is selected.
    p.fillRect(rect, selected ? pal.brush(QPalette::Highlight) : pal.brush(QPalette::Base));
    TAddressBookEntry e;
    try {
        const QListWidgetItem* item = list_->item(row);
        // A row the list no longer has keeps just its background.
        if (!item)
            return;
        book_->GetEntry(IndexOfRow(item->text()), e);
    } catch (...) {
        // The book changed without a refresh: the stale row stays blank.
        return;
    }
    const QColor textColour = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    QFont regular = font_, bold = font_;
    bold.setBold(true);
    const int h = QFontMetrics(font_).height();
    int x = rect.left(), y = rect.top();
    // Draws one run of text and moves x past it, so a bold label and its value follow on one line;
    // the very wide rectangle keeps long text from wrapping or being cut short.
    auto draw = [&](const std::string& bytes, const QFont& f) {
        p.setFont(f);
        p.setPen(textColour);
        const QString s = BytesToScreen(bytes);
        p.drawText(QRect(x, y, 1 << 15, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
        x += QFontMetrics(f).horizontalAdvance(s);
    };
    if (view_ == abvCompact) {
        draw(CompactLine(e), regular);
        return;
    }
    // Four label and value lines, each one text line below the last.
    const auto lines = ExpandedLines(e);
    for (int k = 0; k < 4; ++k) {
        x = rect.left();
        y = rect.top() + k * h;
        draw(lines[std::size_t(k)].first, bold);
        draw(lines[std::size_t(k)].second, regular);
    }
    p.setPen(Qt::black);
    // The separator under the four lines sits at 4 * height + 1, inside the row height the
    // delegate gives, and reaches at least the viewer's width even when the row rectangle is
    // narrower.
    p.drawLine(rect.left(), rect.top() + 4 * h + 1, std::max(rect.right(), width()), rect.top() + 4 * h + 1);
}

// Must measure what DrawEntry draws, line for line, or the sideways scroll stops short of the
// text.
int TAddressBookViewer::EntryWidth(int row) const
{
    TAddressBookEntry e;
    try {
        const QListWidgetItem* item = list_->item(row);
        if (!book_ || !item)
            return 1;
        book_->GetEntry(IndexOfRow(item->text()), e);
    } catch (...) {
        // One pixel keeps the row's width positive.
        return 1; // drawn blank, as DrawEntry does
    }
    QFont bold = font_;
    bold.setBold(true);
    const QFontMetrics regular(font_), strong(bold);
    if (view_ == abvCompact)
        return regular.horizontalAdvance(BytesToScreen(CompactLine(e))) + 1;
    // Expanded: the widest of the four bold label plus regular value sums.
    int widest = 1;
    for (const auto& [label, value] : ExpandedLines(e))
        widest = std::max(widest, strong.horizontalAdvance(BytesToScreen(label)) +
                                      regular.horizontalAdvance(BytesToScreen(value)) + 1);
    return widest;
}

// E-mail order puts the addresses first: "bob@x, bob@w (Smith, Bob)"; the parentheses stay even
// with no address. Last-name order gives "Smith, Bob (bob@x)" and first-name order "Bob Smith
// (bob@x)", with no parentheses when there is no address.
std::string TAddressBookViewer::CompactLine(const TAddressBookEntry& e) const
{
    const std::string lastFirst = e.LastName + ", " + e.FirstName;
    if (sortOrder_ == absEMail)
        return Addresses(e) + " (" + lastFirst + ")";
    std::string s = sortOrder_ == absLastName ? lastFirst : e.FirstName + " " + e.LastName;
    if (!e.HomeEMail.empty() || !e.WorkEMail.empty())
        s += " (" + Addresses(e) + ")";
    return s;
}

// The line the entries are sorted by comes first: the addresses in e-mail order. Names read "First
// Last" in first-name order and "Last, First" otherwise.
std::array<std::pair<std::string, std::string>, 4> TAddressBookViewer::ExpandedLines(const TAddressBookEntry& e) const
{
    using Line = std::pair<std::string, std::string>;
    const Line name{"Name: ",
                    sortOrder_ == absFirstName ? e.FirstName + " " + e.LastName : e.LastName + ", " + e.FirstName};
    const Line organization{"Organization: ", e.Organization};
    const Line address{"Address: ", Addresses(e)};
    const Line nickname{"Nickname: ", e.NickName};
    if (sortOrder_ == absEMail)
        return {address, name, organization, nickname};
    return {name, organization, address, nickname};
}

// Two columns of thirteen tabs; the half holding the selected tab is always the left, marked
// column. With tab 16 (P) selected the left column shows N to Z with P marked and the right shows
// A to M, three pixels lower.
void TAddressBookViewer::PaintTabs(QPainter& p)
{
    p.setFont(font_);
    const int th = TabHeight(), w = TabColumnWidth();
    const bool leftShowsNZ = selectedTab_ > 13;
    const QFontMetrics fm(font_);
    auto column = [&](int x, int y, int firstTab, bool marked) {
        p.setPen(Qt::black);
        p.drawLine(x, 0, x, tabBox_->height());
        // Each tab is a four-sided shape th tall, two pixels shorter at each end of its right
        // edge.
        for (int k = 0; k < 13; ++k, y += th) {
            const int tab = firstTab + k;
            const bool selected = marked && tab == selectedTab_;
            const QPoint shape[4] = {{x, y}, {x + w, y + 2}, {x + w, y + th - 2}, {x, y + th}};
            p.setPen(Qt::black);
            p.setBrush(selected ? kSilver : QColor(Qt::white));
            p.drawPolygon(shape, 4);
            // The silver line covers the column's border beside the selected tab, so it reads as
            // joined to the page.
            if (selected) {
                p.setPen(kSilver);
                p.drawLine(x, y + 1, x, y + th - 1);
            }
            QFont f = font_;
            f.setBold(selected);
            p.setFont(f);
            p.setPen(Qt::black);
            const QString letter(QChar(char(64 + tab)));
            const QFontMetrics lm(f);
            // The letter is centred across the tab and on its text line.
            p.drawText(x + (w - lm.horizontalAdvance(letter)) / 2, y + (th - lm.height()) / 2 + lm.ascent(), letter);
        }
    };
    column(0, 0, leftShowsNZ ? 14 : 1, true);
    column(w + 2, 3, leftShowsNZ ? 1 : 14, false);
}

// Undoes PaintTabs' geometry. With th 19, a press at Y 40 in the left column picks its third tab;
// in the right column, which starts three pixels lower, (40 - 3) / 19 + 1 = 2, its second tab.
void TAddressBookViewer::TabsMouseDown(int X, int Y)
{
    const int th = TabHeight(), w = TabColumnWidth();
    // Presses right of both columns and their two-pixel gap are ignored; a press in the gap counts
    // for the right column.
    if (X > 2 * w + 2)
        return;
    const bool leftShowsNZ = selectedTab_ > 13;
    if (X < w)
        SetSelectedTab(Y / th + 1 + (leftShowsNZ ? 13 : 0));
    else
        SetSelectedTab((Y - 3) / th + 1 + (leftShowsNZ ? 0 : 13));
}

// An eight-pixel grey strip, then a ring every ten pixels from y 7: a black five-pixel hole and
// sloped grey and white lines drawn into the strip. A strip 260 high gets (260 - 10) / 10 = 25
// rings.
void TAddressBookViewer::PaintBinder(QPainter& p)
{
    const QColor grey(128, 128, 128);
    const int h = binderBox_->height();
    p.fillRect(QRect(QPoint(0, 0), QPoint(8 - 1, h - 1)), grey);
    for (int k = 0; k < (h - 10) / 10; ++k) {
        const int y0 = 10 * k + 7;
        p.fillRect(QRect(15, y0, 5, 5), Qt::black);
        p.setPen(grey);
        p.drawLine(0, y0 + 5, 17, y0 + 4);
        p.drawLine(0, y0 + 4, 17, y0 + 3);
        p.drawLine(0, y0 + 3, 17, y0 + 2);
        p.setPen(Qt::white);
        p.drawLine(0, y0 + 2, 17, y0 + 1);
    }
}

void TAddressBookViewer::LayOut()
{
    panel_->setGeometry(rect());
    // Room for the two tab columns, each an 'M' plus six, and their gap, with two pixels to spare.
    const int tabWidth = 2 * QFontMetrics(font_).horizontalAdvance(QChar('M')) + 16;
    const int inner = panel_->frameWidth();
    binderBox_->setGeometry(inner, inner, 25, std::max(0, height() - 2 * inner));
    tabBox_->setGeometry(width() - inner - tabWidth, inner, tabWidth, std::max(0, height() - 2 * inner));
    // The list sits between the binder and the tabs with five-pixel margins: a 300-wide viewer
    // whose 'M' is 8 wide gives a tab box of 32 and a list 300 - 25 - 32 - 10 = 233 wide.
    list_->setGeometry(30, 5, std::max(0, width() - 25 - tabWidth - 10), std::max(0, height() - 10));
}

void TAddressBookViewer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayOut();
}

// Only the list's viewport is watched. A left press arms the drag at the press, any other press
// disarms it, and a release disarms it.
bool TAddressBookViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            drag_.Arm(e->position().toPoint());
        else
            drag_.Disarm();
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A drag starts only when drag_ says the move has gone far enough and a row is current;
        // the move is then consumed, so the list does not also act on it.
        if (drag_.ShouldStart(e->position().toPoint(), e->buttons()) && list_->currentItem()) {
            Guarded([&] { InProcessDrag::Run(list_); });
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        drag_.Disarm();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
