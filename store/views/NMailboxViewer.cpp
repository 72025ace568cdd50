/*
 * Shows the messages of one mailbox of a TNMailBox store as a sortable list under a column header,
 * and keeps the list in step with the store's change notices. summaries_ holds one summary per
 * message number at index number-1, and rowOrder_ maps each displayed row to a message number, so
 * sorts and removals rewrite only rowOrder_. Every read first makes this viewer's mailbox the
 * store's current one. Once a message form class is set, the viewer also opens, renumbers and
 * closes message windows, and spreads a large selection over steps of a zero-delay timer.
 */
#include "store/views/NMailboxViewer.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/gui/WaitCursor.h"
#include "store/MailboxStem.h"
#include "store/StoreLimits.h"
#include "store/views/TMBCustomListBox.h"
#include "store/views/TMBHeader.h"
#include "store/TNMailBox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPalette>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {
// Section k here is column k+1 in SetColumnWidth, GetColumnWidth and SortRows.
const char* const kDefaultCaptions[5] = {"Status", "From", "Date", "Size", "Subject"};
const int kDefaultWidths[5] = {45, 36, 36, 33, 52};
// A date as the index keeps it, with and without its time; and the room of a short and a long sender's name.
const char kWholeDate[] = "Wed, 30 Sep 2026 23:59:59";
const char kDay[] = "Wed, 30 Sep 2026";
// These are multiplied by the font's average character width in FitColumns.
constexpr int kShortSender = 14, kLongSender = 32;

// Errors of a message window are the window's own matter.
template <class Call>
void Quietly(Call&& call)
{
    try {
        call();
    } catch (...) {
    }
}

// In an MDI area the widget's sub-window is shown and made active as well; a visible widget inside
// a hidden sub-window would still not appear.
void BringToFront(QWidget* w)
{
    w->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        sub->show();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    }
    w->raise();
    w->activateWindow();
}

// Brackets a batch of list changes with BeginUpdate and EndUpdate; the destructor runs on early
// returns and thrown errors too, so the list still ends its update.
struct ListUpdate {
    explicit ListUpdate(TMBCustomListBox* l) : list(l) { list->BeginUpdate(); }
    ~ListUpdate() { list->EndUpdate(); }
    TMBCustomListBox* list;
};

} // namespace

NMailboxViewer::NMailboxViewer(QWidget* parent)
    : QWidget(parent), header_(new TMBHeader(this)), list_(new TMBCustomListBox(this))
{
    setObjectName("NMailboxViewer");
    // Each timeout of this single-shot, zero-interval timer opens one more queued window, so a
    // large selection opens one window per pass of the event loop.
    openStep_ = new QTimer(this);
    openStep_->setSingleShot(true);
    openStep_->setInterval(0);
    connect(openStep_, &QTimer::timeout, this, [this] { OpenNextWindow(); });
    header_->setObjectName("Header");
    list_->setObjectName("List");
    resize(350, 250);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(list_, 1);

    QStringList captions;
    for (const char* c : kDefaultCaptions)
        captions << c;
    header_->SetSectionTexts(captions);
    for (int k = 0; k < 5; ++k)
        header_->resizeSection(k, kDefaultWidths[k]);
    // A click sorts only if the release lands exactly where the press was recorded.
    header_->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { HeaderMouseDown(b, x, y); };
    header_->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { SortByColumn(b, x, y); };
    // Resizes made by the code itself set sizing_, and HeaderSectionSized skips them.
    connect(header_, &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) { HeaderSectionSized(section, newSize); });
    font_ = QWidget::font();
    // Loaded applies the font and copies the header's widths into the list.
    Loaded();
}

NMailboxViewer::~NMailboxViewer()
{
    Unregister();
    if (multiWindow_) {
        // Iterates a copy, so changes made to slots_ while a window closes cannot disturb the
        // loop.
        for (auto& slot : std::vector<MessageWindowSlot>(slots_)) {
            if (!slot.Widget)
                continue;
            Quietly([&] {
                BringToFront(slot.Widget);
                // Checked again after BringToFront, since the guarded widget may be gone by then.
                if (slot.Widget)
                    slot.Window->WMCloseViewer();
            });
        }
    }
    slots_.clear();
}

void NMailboxViewer::Loaded()
{
    // The rows are read first, then the font sets heights and fits columns, and only then are the
    // header's widths copied into the widths the list paints with.
    ReloadList();
    SetFont(font_);
    for (int k = 0; k < 5; ++k)
        list_->ColumnWidths[std::size_t(k)] = header_->sectionSize(k);
    SetSectionNames(SectionNames());
}

void NMailboxViewer::SetColor(const QColor& colour)
{
    // Setting the same colour again skips the repaint.
    if (colour == color_)
        return;
    color_ = colour;
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, colour);
    list_->setPalette(pal);
    list_->viewport()->update();
}

void NMailboxViewer::SetFont(const QFont& font)
{
    font_ = font;
    header_->setFont(font);
    list_->setFont(font);
    // Header and rows follow the font's height: a 13-pixel font gives 17-pixel rows.
    const int h = QFontMetrics(font).height() + 4;
    header_->setFixedHeight(h);
    list_->SetItemHeight(h);
    // Minimum widths are measured from the captions in the new font before the columns are fitted
    // to them.
    ApplyMinimumWidths();
    FitColumns();
}

QStringList NMailboxViewer::SectionNames() const
{
    QStringList names;
    for (int k = 0; k < header_->SectionCount(); ++k)
        names << header_->SectionText(k);
    return names;
}

void NMailboxViewer::SetSectionNames(const QStringList& names)
{
    QStringList all = names;
    // Missing trailing names come from the defaults: with two names given, sections 2 to 4 get the
    // default captions. Extra names are passed on as they are.
    for (int k = int(all.size()); k < 5; ++k)
        all << kDefaultCaptions[k];
    header_->SetSectionTexts(all);
    ApplyMinimumWidths();
}

void NMailboxViewer::ApplyMinimumWidths()
{
    const QFontMetrics fm(font_);
    for (int k = 0; k < 5 && k < header_->SectionCount(); ++k)
        minimumWidths_[std::size_t(k)] = fm.horizontalAdvance(header_->SectionText(k)) + 4;
}

QPixmap NMailboxViewer::AttachmentBitmap() const { return list_->AttachmentBitmap; }
void NMailboxViewer::SetAttachmentBitmap(const QPixmap& p) { list_->AttachmentBitmap = p; }
QPixmap NMailboxViewer::UnreadBitmap() const { return list_->UnreadBitmap; }
void NMailboxViewer::SetUnreadBitmap(const QPixmap& p) { list_->UnreadBitmap = p; }
QPixmap NMailboxViewer::ReadBitmap() const { return list_->ReadBitmap; }
void NMailboxViewer::SetReadBitmap(const QPixmap& p) { list_->ReadBitmap = p; }
QPixmap NMailboxViewer::RepliedBitmap() const { return list_->RepliedBitmap; }
void NMailboxViewer::SetRepliedBitmap(const QPixmap& p) { list_->RepliedBitmap = p; }
QPixmap NMailboxViewer::QueuedBitmap() const { return list_->QueuedBitmap; }
void NMailboxViewer::SetQueuedBitmap(const QPixmap& p) { list_->QueuedBitmap = p; }

int NMailboxViewer::ItemIndex() const { return list_->ItemIndex(); }
void NMailboxViewer::SetItemIndex(int row) { list_->SetItemIndex(row); }
int NMailboxViewer::ItemHeight() const { return list_->ItemHeight(); }
void NMailboxViewer::SetItemHeight(int height) { list_->SetItemHeight(height); }
bool NMailboxViewer::DragEnabled() const { return list_->DragEnabled; }
void NMailboxViewer::SetDragEnabled(bool on) { list_->DragEnabled = on; }
bool NMailboxViewer::DropEnabled() const { return list_->DropEnabled; }
void NMailboxViewer::SetDropEnabled(bool on) { list_->DropEnabled = on; }

void NMailboxViewer::SetNewMessageTop(bool on)
{
    newMessageTop_ = on;
    const auto count = std::int32_t(rowOrder_.size());
    // The rows return to plain number order and any column sort is lost: with 3 messages, on gives
    // 3,2,1 and off gives 1,2,3.
    for (std::int32_t p = 0; p < count; ++p)
        rowOrder_[std::size_t(p)] = on ? count - p : p + 1;
    InvalidateRows();
}

// Binding

void NMailboxViewer::Unregister()
{
    // Only a registration that Bind obtained is undone, so a second call, or a call on an unbound
    // viewer, leaves the store alone.
    if (mailbox_ && registered_)
        mailbox_->UnregisterViewer(this);
    registered_ = false;
}

void NMailboxViewer::Bind()
{
    // A mailbox number of 0 means no mailbox, so nothing is read or registered.
    if (!mailbox_ || mailboxNumber_ == 0)
        return;
    // Checked and read before a slot is taken: a list that fails here is
    // never left registered behind, to be called after it is gone.
    CheckMailboxStem(mailbox_->MailBoxFileName(mailboxNumber_));
    ReloadList();
    // registered_ records whether the store accepted the viewer; Unregister depends on it.
    registered_ = mailbox_->RegisterViewer(this, mailbox_->MailBoxFileName(mailboxNumber_));
}

void NMailboxViewer::SetMailbox(TNMailBox* store)
{
    // The viewer leaves the old mailbox before it binds to the new one.
    Unregister();
    mailbox_ = store;
    Bind();
}

void NMailboxViewer::SetMailboxNumber(std::int32_t number)
{
    Unregister();
    mailboxNumber_ = number;
    Bind();
}

// Requires mailbox_ to be set; callers then pick a message with SetMsg_Number before reading the
// Msg_ fields.
void NMailboxViewer::SelectOwnMailbox() { mailbox_->SetCurrentMailBoxNumber(mailboxNumber_); }

TMessageSummary NMailboxViewer::ReadSummary(bool blankIsUnread) const
{
    // Reads the store's current message; the caller must have selected it first.
    const TNMailBox& box = *mailbox_;
    TMessageSummary s;
    s.From = CutToCapacity(box.Msg_From, 60);
    s.Subject = CutToCapacity(box.Msg_Subject, 80);
    s.Date = CutToCapacity(box.Msg_Date, 40);
    s.Size = box.Msg_Size;
    s.Flag = box.Msg_Flag;
    // Only a full reload shows a blank flag as unread; a message added later keeps its blank flag.
    if (blankIsUnread && (s.Flag == '\0' || s.Flag == ' '))
        s.Flag = 'U';
    s.HasAttachment = box.Msg_AttachStart > 0;
    return s;
}

void NMailboxViewer::FireChange()
{
    if (OnChange)
        OnChange(this);
}

void NMailboxViewer::ForgetRows()
{
    rowOrder_.clear();
    summaries_.clear();
    list_->ResetRows(0);
}

void NMailboxViewer::ReloadList()
{
    if (!mailbox_ || mailboxNumber_ == 0)
        return;
    // Pending windows are dropped whenever the rows are read again.
    ListUpdate update(list_);
    // The numbers of the windows still to open may now be other messages'.
    toOpen_.clear();
    // Select, then read at once: nothing may select another mailbox in between.
    SelectOwnMailbox();
    TNMailBox& box = *mailbox_;
    const std::int32_t count = box.CurrentMailBoxMessages();
    std::vector<TMessageSummary> summaries;
    summaries.reserve(std::size_t(count));
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    for (std::int32_t n = 1; n <= count; ++n) {
        box.SetMsg_Number(n);
        summaries.push_back(ReadSummary(true));
        // With newMessageTop_ set and 4 messages, n = 1 to 4 fill the rows with 4,3,2,1.
        order[std::size_t(n - 1)] = newMessageTop_ ? count - n + 1 : n;
    }
    summaries_ = std::move(summaries);
    rowOrder_ = std::move(order);
    list_->ResetRows(count);
    FireChange();
}

// Notifications

void NMailboxViewer::MailboxChanged(TMailboxChangeKind Kind, std::int32_t Index)
{
    switch (Kind) {
    case mcMessageAdded: {
        if (!mailbox_ || mailboxNumber_ == 0)
            return;
        // A new message is appended only if it is exactly the next number: with 10 rows, Index 11
        // appends, while Index 13 reloads.
        if (Index != RowCount() + 1) {
            // Out of step with the mailbox: read it again.
            ReloadList();
            return;
        }
        SelectOwnMailbox();
        mailbox_->SetMsg_Number(Index);
        // If the store did not select that message, the list is read again instead of trusting the
        // fields.
        if (mailbox_->Msg_Number() != Index) {
            ReloadList();
            return;
        }
        summaries_.push_back(ReadSummary(false));
        // A new row goes last, whatever the sort or the newMessageTop_ setting.
        rowOrder_.push_back(Index);
        list_->AppendRow();
        FireChange();
        return;
    }
    case mcMessageDeleted:
        if (Index >= 1)
            MessagesRemoved({Index});
        return;
    case mcFlagChanged:
        // The flag is copied only if the store's current message is the one named, so Msg_Flag
        // belongs to it.
        if (mailbox_ && Index >= 1 && Index <= RowCount() && mailbox_->Msg_Number() == Index) {
            summaries_[std::size_t(Index - 1)].Flag = mailbox_->Msg_Flag;
            InvalidateRows();
        }
        return;
    case mcMailboxEmptied:
        // Pending windows go with the rows, because their numbers no longer exist.
        toOpen_.clear();
        ForgetRows();
        FireChange();
        if (multiWindow_)
            CloseAllWindows();
        return;
    case mcStoreDestroyed:
        toOpen_.clear();
        ForgetRows();
        FireChange();
        // The store is gone, so the pointer is dropped without unregistering.
        mailbox_ = nullptr;
        registered_ = false;
        return;
    default:
        return;
    }
}

void NMailboxViewer::MessagesRemoved(const std::vector<std::int32_t>& Numbers)
{
    // Numbers below 1 are dropped, and the rest are sorted and de-duplicated: {5,2,5,0} becomes
    // {2,5}.
    std::vector<std::int32_t> numbers;
    numbers.reserve(Numbers.size());
    for (const std::int32_t n : Numbers)
        if (n >= 1)
            numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.empty())
        return;
    const std::int32_t count = RowCount();
    // If a number lies past the last row, or summaries_ no longer matches the row count, the list
    // is read again instead.
    if (numbers.back() > count || std::int32_t(summaries_.size()) != count) {
        // Out of step with the mailbox: read it again.
        ReloadList();
        return;
    }
    // after[n]: message n's number once the others have gone; 0 for a removed one.
    std::vector<std::int32_t> after(std::size_t(count) + 1, 0);
    std::size_t below = 0;
    // With count 5 and numbers {2,4}, after becomes 1,0,2,0,3 for messages 1 to 5: message 3 turns
    // into 2 and message 5 into 3.
    for (std::int32_t n = 1; n <= count; ++n) {
        if (below < numbers.size() && numbers[below] == n)
            ++below;
        else
            after[std::size_t(n)] = n - std::int32_t(below);
    }
    const auto removed = [&](std::int32_t n) { return n >= 1 && n <= count && after[std::size_t(n)] == 0; };
    const auto numberAfter = [&](std::int32_t n) {
        if (n < 1)
            return n;
        // Numbers past count move down by the number removed. Numbers below 1, such as the -1 of a
        // window not yet shown, pass through unchanged.
        return n <= count ? after[std::size_t(n)] : n - std::int32_t(numbers.size());
    };

    std::size_t kept = 0;
    // Compacts summaries_ in place in number order, so index n-1 again holds message n.
    for (std::int32_t n = 1; n <= count; ++n) {
        if (after[std::size_t(n)] == 0)
            continue;
        if (kept != std::size_t(n - 1))
            summaries_[kept] = std::move(summaries_[std::size_t(n - 1)]);
        ++kept;
    }
    summaries_.resize(kept);
    // The rows keep their order, so a sort stays as it was.
    std::vector<int> gone;
    gone.reserve(numbers.size());
    kept = 0;
    // Rows of removed messages are collected for RemoveRows. The other rows are renumbered where
    // they stand.
    for (std::size_t r = 0; r < rowOrder_.size(); ++r) {
        if (removed(rowOrder_[r]))
            gone.push_back(int(r));
        else
            rowOrder_[kept++] = numberAfter(rowOrder_[r]);
    }
    rowOrder_.resize(kept);
    std::deque<std::int32_t> toOpen;
    for (const std::int32_t n : toOpen_)
        if (!removed(n))
            toOpen.push_back(numberAfter(n));
    toOpen_ = std::move(toOpen);
    // The removed rows go, so the marks and the focus of the others stay with their messages.
    list_->RemoveRows(gone);
    FireChange();
    if (!multiWindow_)
        return;
    // before keeps the old numbers, which decide below whether each window closes or is
    // renumbered.
    const std::vector<MessageWindowSlot> before = slots_;
    PruneSlots();
    std::vector<MessageWindowSlot> open;
    for (auto slot : slots_) {
        if (removed(slot.MessageNumber))
            continue;
        slot.MessageNumber = numberAfter(slot.MessageNumber);
        open.push_back(slot);
    }
    slots_ = open;
    for (const auto& slot : before) {
        if (!slot.Widget)
            continue;
        if (removed(slot.MessageNumber))
            Quietly([&] { slot.Window->WMCloseViewer(); });
        else if (const std::int32_t now = numberAfter(slot.MessageNumber); now != slot.MessageNumber)
            Quietly([&] { slot.Window->WMSetMessageNumber(mailboxNumber_, now); });
    }
}

// Columns

void NMailboxViewer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FitColumns();
}

void NMailboxViewer::FitColumns()
{
    // The design's 36 pixels showed a name's first letters and a date's weekday in any window size.
    if (!fitted_ || header_->SectionCount() < 5)
        return;
    const QFontMetrics fm(font_);
    // rest is the width left after the Status and Size sections, and never less than 0.
    const int rest = std::max(0, width() - header_->sectionSize(0) - header_->sectionSize(3));
    // Each between what it needs at least and what it can use, as the width allows.
    const int from = std::max(minimumWidths_[1], std::clamp(rest * 3 / 10, fm.averageCharWidth() * kShortSender,
                                                            fm.averageCharWidth() * kLongSender));
    // Date gets 28% of rest, between the width of a date without its time and with it, each plus 8
    // pixels.
    const int date = std::max(minimumWidths_[2], std::clamp(rest * 28 / 100, fm.horizontalAdvance(kDay) + 8,
                                                            fm.horizontalAdvance(kWholeDate) + 8));
    // sizing_ stops HeaderSectionSized from treating these resizes as the user's and clearing
    // fitted_.
    sizing_ = true;
    header_->resizeSection(1, from);
    header_->resizeSection(2, date);
    sizing_ = false;
    // The list paints with its own ColumnWidths, so the header's new sizes are copied to it.
    list_->ColumnWidths[1] = from;
    list_->ColumnWidths[2] = date;
    InvalidateRows();
}

void NMailboxViewer::HeaderSectionSized(int section, int newSize)
{
    if (sizing_)
        return;
    // A column the user sized keeps its width; the last one only fills the rest.
    if (section != header_->SectionCount() - 1)
        fitted_ = false;
    // A user-sized section below its minimum springs back to it: with a minimum of 40, a drag to
    // 25 ends at 40. The last section is exempt.
    if (section >= 0 && section < 5 && newSize < minimumWidths_[std::size_t(section)] &&
        section != header_->SectionCount() - 1) {
        sizing_ = true;
        header_->resizeSection(section, minimumWidths_[std::size_t(section)]);
        sizing_ = false;
    }
    for (int k = 0; k < 4; ++k)
        list_->ColumnWidths[std::size_t(k)] = header_->sectionSize(k);
    InvalidateRows();
}

void NMailboxViewer::SetColumnWidth(int Column, int Width)
{
    // Column is counted from 1, so column 1 is section 0.
    if (Column < 1 || Column > 5)
        return;
    const auto k = std::size_t(Column - 1);
    fitted_ = false;
    Width = std::max(Width, minimumWidths_[k]);
    sizing_ = true;
    header_->resizeSection(int(k), Width);
    sizing_ = false;
    list_->ColumnWidths[k] = Width;
    InvalidateRows();
}

int NMailboxViewer::GetColumnWidth(int Column) const
{
    // Columns out of range give 0 instead of an error.
    return Column >= 1 && Column <= header_->SectionCount() ? header_->sectionSize(Column - 1) : 0;
}

bool NMailboxViewer::IsRowSelected(int Row) const { return list_->IsRowSelected(Row); }

std::int32_t NMailboxViewer::MessageNumberAt(int Row) const
{
    // Unlike SummaryAtRow, which returns null, a row out of range throws ERangeError here.
    if (Row < 0 || Row >= RowCount())
        throw ERangeError("List index out of bounds (" + std::to_string(Row) + ")");
    return rowOrder_[std::size_t(Row)];
}

const TMessageSummary* NMailboxViewer::SummaryAtRow(int Row) const
{
    if (Row < 0 || Row >= RowCount())
        return nullptr;
    const std::int32_t n = rowOrder_[std::size_t(Row)];
    // A row whose number has no summary gives null instead of reading out of range.
    if (n < 1 || n > std::int32_t(summaries_.size()))
        return nullptr;
    return &summaries_[std::size_t(n - 1)];
}

void NMailboxViewer::InvalidateRows() { list_->viewport()->update(); }

// Sorting

void NMailboxViewer::HeaderMouseDown(Qt::MouseButton Button, int X, int Y)
{
    // A press strictly inside the header records its point and turns the context menu off for this
    // click. A press on or past the edge leaves the menu on.
    if (X > 0 && X < header_->width() && Y > 0 && Y < header_->height()) {
        headerPress_ = QPoint(X, Y);
        autoPopup_ = false;
    } else {
        autoPopup_ = true;
    }
}

void NMailboxViewer::SortByColumn(Qt::MouseButton Button, int X, int Y)
{
    // Sorts only if the release point equals the press point, so dragging a section edge does not
    // sort; the reset makes one press sort at most once.
    if (QPoint(X, Y) != headerPress_)
        return;
    headerPress_ = QPoint(-1, -1);
    int column = 0;
    int rest = X;
    // Walks the section widths to find the column under X: with widths 45,36,36, X=90 leaves 45
    // and then 9, and lands in column 3. Past all sections, column stays 0 and SortRows ignores
    // it.
    for (int k = 0; k < 5 && k < header_->SectionCount(); ++k) {
        const int w = header_->sectionSize(k);
        if (w > rest) {
            column = k + 1;
            break;
        }
        rest -= w;
    }
    SortRows(column, Button);
}

void NMailboxViewer::SortRows(int Column, Qt::MouseButton Button)
{
    // The wait cursor and the update bracket also cover the early return below.
    WaitCursor wait;
    ListUpdate update(list_);
    if (Column < 1 || Column > 5 || (Button != Qt::LeftButton && Button != Qt::RightButton))
        return;
    // Equal keys keep their display order, in both directions.
    auto sort = [&](auto key) {
        // The left button sorts ascending and the right button descending.
        if (Button == Qt::LeftButton)
            std::stable_sort(rowOrder_.begin(), rowOrder_.end(),
                             [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
        else
            std::stable_sort(rowOrder_.begin(), rowOrder_.end(),
                             [&](std::int32_t a, std::int32_t b) { return key(b) < key(a); });
    };
    auto of = [&](std::int32_t n) -> const TMessageSummary& { return summaries_[std::size_t(n - 1)]; };
    // Upper-cased copies are made once, indexed like summaries_, so From and Subject sort without
    // regard to ASCII case and without converting on each comparison.
    std::vector<std::string> upper;
    if (Column == 2 || Column == 5) {
        upper.reserve(summaries_.size());
        for (const auto& s : summaries_)
            upper.push_back(AsciiUpperCase(Column == 2 ? s.From : s.Subject));
    }
    switch (Column) {
    case 1:
        sort([&](std::int32_t n) { return std::uint8_t(of(n).Flag); });
        break;
    case 3:
        // The Date column sorts by message number, that is store order, not by the date text.
        sort([](std::int32_t n) { return n; });
        break;
    case 4:
        sort([&](std::int32_t n) { return of(n).Size; });
        break;
    default:
        // The default case serves columns 2 and 5 through the upper-cased copies.
        sort([&](std::int32_t n) -> const std::string& { return upper[std::size_t(n - 1)]; });
        break;
    }
}

// Clicks

void NMailboxViewer::contextMenuEvent(QContextMenuEvent* e)
{
    // The menu pops up only if no header press has turned autoPopup_ off since the last list
    // click.
    if (popupMenu_ && autoPopup_)
        popupMenu_->popup(e->globalPos());
    else
        e->ignore();
}

void NMailboxViewer::ListClick()
{
    // Any list click turns the context menu back on.
    autoPopup_ = true;
    // In window mode a single click does nothing more; a double click opens windows.
    if (multiWindow_ || !OnMessageClick)
        return;
    const int row = ItemIndex();
    if (row >= 0 && row < RowCount())
        OnMessageClick(this, MessageNumberAt(row));
}

void NMailboxViewer::ListDblClick()
{
    if (multiWindow_) {
        OpenSelectedMessages();
        return;
    }
    const int row = ItemIndex();
    if (OnMessageDoubleClick && row >= 0 && row < RowCount())
        OnMessageDoubleClick(this, MessageNumberAt(row));
}

// Message windows

void NMailboxViewer::SetMessageFormClass(TMessageFormClass FormClass)
{
    formClass_ = std::move(FormClass);
    QWidget* top = this;
    while (top->parentWidget())
        top = top->parentWidget();
    ownerForm_ = top;
    // From here on the viewer is in window mode; new windows are created with the top-level widget
    // as their owner.
    multiWindow_ = true;
}

void NMailboxViewer::PruneSlots()
{
    // Drops the slots whose widget has been destroyed.
    std::erase_if(slots_, [](const MessageWindowSlot& s) { return !s.Widget; });
}

std::vector<TMessageWindow*> NMailboxViewer::MessageWindows() const
{
    std::vector<TMessageWindow*> windows;
    for (const auto& slot : slots_)
        if (slot.Widget)
            windows.push_back(slot.Window);
    return windows;
}

std::vector<NMailboxViewer::MessageWindowSlot> NMailboxViewer::ReleaseMessageWindows()
{
    PruneSlots();
    // Hands over the live slots and leaves this viewer with none; AdoptMessageWindow is the
    // receiving side.
    return std::exchange(slots_, {});
}

void NMailboxViewer::AdoptMessageWindow(const MessageWindowSlot& slot)
{
    if (!slot.Widget || !slot.Window)
        return;
    slots_.push_back(slot);
    // The window is told about its new viewer, so its later calls reach this one.
    slot.Window->WMSetViewer(this);
}

void NMailboxViewer::CloseAllWindows()
{
    PruneSlots();
    // slots_ is emptied before any window closes, so a close that calls back into this viewer
    // finds no slots.
    const std::vector<MessageWindowSlot> open = std::move(slots_);
    slots_.clear();
    for (const auto& slot : open)
        if (slot.Widget)
            Quietly([&] { slot.Window->WMCloseViewer(); });
}

TMessageWindow* NMailboxViewer::FindMessageWindow(std::int32_t MessageNumber)
{
    PruneSlots();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].MessageNumber != MessageNumber)
            continue;
        TMessageWindow* window = slots_[i].Window;
        QPointer<QWidget> widget = slots_[i].Widget;
        try {
            // If bringing the window forward throws, its slot is dropped and null is returned, so
            // callers act as if the message had no window.
            BringToFront(widget);
        } catch (...) {
            std::erase_if(slots_, [&](const MessageWindowSlot& s) { return s.Window == window; });
            return nullptr;
        }
        return widget ? window : nullptr;
    }
    return nullptr;
}

void NMailboxViewer::OpenSelectedMessages()
{
    // A new selection replaces anything still queued.
    toOpen_.clear();
    if (!multiWindow_ || !mailbox_)
        return;
    for (int r = 0; r < RowCount(); ++r)
        if (IsRowSelected(r))
            toOpen_.push_back(MessageNumberAt(r));
    // Up to kMessageWindowsOpenedAtOnce windows open now, stopping if the program is ending; each
    // later timer step opens one of the rest.
    for (int n = 0; n < kMessageWindowsOpenedAtOnce && !toOpen_.empty() && !ProgramEnd::Coming(); ++n) {
        const std::int32_t number = toOpen_.front();
        toOpen_.pop_front();
        OpenMessageWindow(number);
    }
    if (!toOpen_.empty())
        openStep_->start();
}

void NMailboxViewer::OpenNextWindow()
{
    // A message is shown as read only when its window opens: the ones left stay as they are.
    if (ProgramEnd::Coming() || !mailbox_ || !multiWindow_)
        toOpen_.clear();
    // A window that runs a loop of its own as it opens (a box) is not opened
    // over by the next: the step that opens it goes on once it has returned.
    if (toOpen_.empty() || opening_)
        return;
    const std::int32_t number = toOpen_.front();
    toOpen_.pop_front();
    OpenMessageWindow(number);
    if (!toOpen_.empty())
        openStep_->start();
}

void NMailboxViewer::OpenMessageWindow(std::int32_t n)
{
    // opening_ stays set for the whole call, and the guard's destructor clears it on every exit,
    // thrown errors included.
    opening_ = true;
    struct Opened {
        bool& flag;
        ~Opened() { flag = false; }
    } opened{opening_};
    SelectOwnMailbox();
    mailbox_->SetMsg_Number(n);
    // Opening an unread message lowers the mailbox's unread count in the store.
    if (mailbox_->Msg_Flag == 'U')
        mailbox_->DecUnreadCount(mailbox_->CurrentMailBoxName());
    // An existing window for the message is brought forward instead of opening another.
    if (FindMessageWindow(n) || !formClass_)
        return;
    Quietly([&] {
        TMessageWindow* window = formClass_(ownerForm_.data());
        if (!window || !window->MessageWidget())
            return;
        // The slot is added with -1 before showing, so the window is tracked even if showing
        // throws. It gets the message number only if its widget survives WMShowMessage.
        slots_.push_back({window->MessageWidget(), window, -1});
        const QPointer<QWidget> widget = window->MessageWidget();
        window->WMSetViewer(this);
        if (widget)
            window->WMShowMessage(mailboxNumber_, n);
        for (auto& slot : slots_)
            if (slot.Window == window && slot.Widget)
                slot.MessageNumber = n;
    });
}

void NMailboxViewer::ShowNeighbour(TMessageWindow* Window, int step)
{
    if (!multiWindow_ || !mailbox_)
        return;
    PruneSlots();
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s.Window == Window; });
    if (slot == slots_.end() || slot->MessageNumber <= 0)
        return;
    const auto at = std::find(rowOrder_.begin(), rowOrder_.end(), slot->MessageNumber);
    if (at == rowOrder_.end())
        return;
    // step +1 is the next row in display order and -1 the previous one; past either end nothing
    // happens.
    const std::ptrdiff_t p = (at - rowOrder_.begin()) + step;
    if (p < 0 || p >= std::ptrdiff_t(rowOrder_.size()))
        return;
    const std::int32_t x = rowOrder_[std::size_t(p)];
    // If the neighbour already has a window, that window comes forward and this one stays on its
    // message.
    if (FindMessageWindow(x))
        return;
    // Shown as read like an opened message: the unread count drops the same way.
    SelectOwnMailbox();
    mailbox_->SetMsg_Number(x);
    if (mailbox_->Msg_Flag == 'U')
        mailbox_->DecUnreadCount(mailbox_->CurrentMailBoxName());
    const QPointer<QWidget> widget = Window->MessageWidget();
    bool shown = false;
    Quietly([&] {
        Window->WMShowMessage(mailboxNumber_, x);
        shown = true;
    });
    // The slot is renumbered only if showing did not throw and the widget still exists.
    if (!shown || !widget)
        return;
    for (auto& s : slots_)
        if (s.Window == Window)
            s.MessageNumber = x;
}

void NMailboxViewer::ShowNextMessage(TMessageWindow* Window) { ShowNeighbour(Window, +1); }

void NMailboxViewer::ShowPreviousMessage(TMessageWindow* Window) { ShowNeighbour(Window, -1); }

// Moving

void NMailboxViewer::MoveSelectedMessages(std::int32_t N)
{
    if (!mailbox_ || N == mailboxNumber_)
        return;
    ListUpdate update(list_);
    const std::string dest = mailbox_->MailBoxFileName(N);
    // One move of them all: the mailbox's index is rewritten once, and the
    // rows go as the store's notices come.
    std::vector<std::int32_t> numbers;
    // Selected rows past RowCount are skipped.
    for (const int r : list_->SelectedRows())
        if (r < RowCount())
            numbers.push_back(MessageNumberAt(r));
    if (numbers.empty())
        return;
    // The marks go first: the selection would otherwise be renumbered for
    // every removed row, which costs more than the move itself.
    const std::int32_t before = RowCount();
    list_->ClearMarks();
    try {
        SelectOwnMailbox();
        mailbox_->MoveMessages(numbers, dest);
    } catch (...) {
        // Those not moved (the last ones) keep their marks.
        const std::size_t moved = std::size_t(std::max(0, before - RowCount()));
        for (std::size_t i = moved; i < numbers.size(); ++i) {
            std::int32_t n = numbers[i];
            for (std::size_t j = 0; j < moved; ++j)
                n -= numbers[j] < numbers[i] ? 1 : 0;
            const auto at = std::find(rowOrder_.begin(), rowOrder_.end(), n);
            if (at != rowOrder_.end())
                list_->selectionModel()->select(list_->model()->index(int(at - rowOrder_.begin()), 0),
                                                QItemSelectionModel::Select);
        }
        // The error still reaches the caller once the marks are restored.
        throw;
    }
}

void NMailboxViewer::MoveDraggedRowsTo(std::int32_t destination)
{
    if (destination == 0 || destination == mailboxNumber_ || !mailbox_)
        return;
    // The drag carried every selected row: all of them go, not just the focused one.
    if (!list_->SelectedRows().empty()) {
        MoveSelectedMessages(destination);
        return;
    }
    // With no selection, only the focused row moves.
    const int row = ItemIndex();
    if (row < 0 || row >= RowCount())
        return;
    const std::string dest = mailbox_->MailBoxFileName(destination);
    SelectOwnMailbox();
    mailbox_->SetMsg_Number(MessageNumberAt(row));
    mailbox_->MoveMessage(dest);
}

void NMailboxViewer::ListEndDrag(QObject* Target)
{
    // With no target, a drop back on this list or a drop on a main window, nothing moves.
    if (!Target || Target == list_ || Target == list_->viewport() || qobject_cast<QMainWindow*>(Target))
        return;
    // A drop lands on a list's viewport; the list is its parent.
    QObject* view = Target;
    if (!qobject_cast<QAbstractItemView*>(view) && view->parent() && qobject_cast<QAbstractItemView*>(view->parent()))
        view = view->parent();
    if (view == list_)
        return;
    // Onto another message list, the rows move to that list's mailbox.
    if (auto* other = qobject_cast<TMBCustomListBox*>(view)) {
        MoveDraggedRowsTo(other->Control()->MailboxNumber());
        return;
    }
    if (auto* plain = qobject_cast<QAbstractItemView*>(view)) {
        // Onto a plain list, focused row k stands for mailbox k+1, so row 0 is mailbox 1; with no
        // focused row, nothing moves.
        const int k = plain->currentIndex().isValid() ? plain->currentIndex().row() : -1;
        if (k >= 0)
            MoveDraggedRowsTo(k + 1);
        return;
    }
    // Any other target opens windows for the selected messages, which happens only in window mode.
    Quietly([&] { OpenSelectedMessages(); });
}
