/*
 * Draws the message rows of an NMailboxViewer. The model only counts rows, each shown as "*",
 * while RowPainter has DrawItem paint each row from the summary the control gives for it: status
 * and attachment pictures and the From, Date, Size and Subject columns at ColumnWidths. The
 * control changes the rows through ResetRows, AppendRow and RemoveRows, and RemoveRows keeps the
 * marks and the focus in step with the removed rows. Mouse handlers arm and start an in-process
 * drag of the selection and report clicks, double clicks and the drag's end to the control. Drops
 * are taken only from another list of this class.
 */
#include "store/views/TMBCustomListBox.h"

#include "platform/gui/Guarded.h"
#include "platform/TextCodec.h"
#include "store/views/NMailboxViewer.h"

#include <QAbstractListModel>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// One "*" a row; what a row shows comes from the control's summaries.
class PlaceholderRows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A flat list: no row has children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The text is never drawn; RowPainter paints the row from the summary.
        return role == Qt::DisplayRole && index.isValid() ? QVariant(QStringLiteral("*")) : QVariant();
    }
    // The views forget every row index, the current one and the marks with it.
    void Reset(int count)
    {
        beginResetModel();
        count_ = count;
        endResetModel();
    }
    void Append()
    {
        beginInsertRows({}, count_, count_);
        ++count_;
        endInsertRows();
    }
    void Remove(int first, int last)
    {
        // An out-of-range or inverted span is ignored.
        if (first < 0 || last >= count_ || first > last)
            return;
        beginRemoveRows({}, first, last);
        count_ -= last - first + 1;
        endRemoveRows();
    }
    // Removes rows (ascending, distinct) as one change of the layout: one
    // notice however many runs they make. The index at row focusBefore goes
    // to focusAfter (-1: none); any other at a removed row becomes invalid.
    void RemoveMany(const std::vector<int>& rows, int focusBefore, int focusAfter)
    {
        // Moving the persistent indexes by hand keeps the selection and focus valid without one
        // removal notice per run.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from) {
            const int r = i.row();
            // The distance to lower_bound is how many removed rows lie above r. With rows {2, 3,
            // 7}, an index at 5 goes to 3, one at 9 to 6, and one at 3 becomes invalid.
            const auto below = std::lower_bound(rows.begin(), rows.end(), r);
            if (r == focusBefore)
                to.append(focusAfter >= 0 ? createIndex(focusAfter, 0) : QModelIndex());
            else if (below != rows.end() && *below == r)
                to.append(QModelIndex());
            else
                to.append(createIndex(r - int(below - rows.begin()), 0));
        }
        count_ -= int(rows.size());
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

class RowPainter : public QStyledItemDelegate {
public:
    // Parented to the list, so it goes with it.
    explicit RowPainter(TMBCustomListBox* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        try {
            list_->DrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
        } catch (...) {
            // Painting never fails; the row stays as far as it got.
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Every row is ItemHeight tall; the width does not matter, since the sideways scroll bar
        // is off.
        return QSize(1, list_->ItemHeight());
    }

private:
    TMBCustomListBox* list_;
};

// A column with no width gets no text. Otherwise the clip keeps the text inside the column, and
// long text is cut at its edge.
void DrawClipped(QPainter& p, const QRect& clip, int x, int y, const std::string& bytes)
{
    if (clip.width() <= 0)
        return;
    p.save();
    p.setClipRect(clip);
    p.drawText(QRect(x, y, 1 << 15, clip.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               BytesToScreen(bytes));
    p.restore();
}
} // namespace

TMBCustomListBox::TMBCustomListBox(NMailboxViewer* control)
    : QListView(control), control_(control), rows_(new PlaceholderRows(this))
{
    setModel(rows_);
    setItemDelegate(new RowPainter(this));
    // Uniform sizes let the view measure one row instead of thousands.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own drag stays off; the mouse handlers start drags through InProcessDrag.
    setDragEnabled(false);
    setAcceptDrops(true);
    // Drops arrive at the viewport, so it must accept them as well as the view.
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TMBCustomListBox::SetItemHeight(int height)
{
    // Heights below 1, and the height already set, are ignored.
    if (height < 1 || height == itemHeight_)
        return;
    itemHeight_ = height;
    // The delegate reads the new height when the view lays the rows out again.
    scheduleDelayedItemsLayout();
}

int TMBCustomListBox::Count() const { return static_cast<PlaceholderRows*>(rows_)->Count(); }

void TMBCustomListBox::ResetRows(int count) { static_cast<PlaceholderRows*>(rows_)->Reset(count); }

void TMBCustomListBox::AppendRow() { static_cast<PlaceholderRows*>(rows_)->Append(); }

// Rows must be ascending and distinct, as SelectedRows gives them; RemoveMany and the re-marking
// depend on that.
void TMBCustomListBox::RemoveRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    // The marks come off and go back renumbered: each removed run would
    // otherwise walk every range of a large selection.
    const std::vector<int> selected = SelectedRows();
    if (!selected.empty())
        ClearMarks();
    // Runs from the bottom up, so the rows above keep their numbers; the
    // focus moves off each run as the selection model moves it off one: to
    // the row above the run, else to the one below it. One run is removed as
    // such; many go in one change, since each removal costs the views a walk.
    auto* model = static_cast<PlaceholderRows*>(rows_);
    std::vector<std::pair<int, int>> runs;
    // Runs are gathered from the bottom up: rows {2, 3, 7} give (7, 7), then (2, 3).
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        runs.emplace_back(rows[begin], rows[end - 1]);
        end = begin;
    }
    // Out-of-range rows take the run-by-run path, where Remove skips every run that falls outside.
    const bool inRange = rows.front() >= 0 && rows.back() < model->Count();
    if (runs.size() == 1 || !inRange) {
        for (const auto& [first, last] : runs)
            model->Remove(first, last);
    } else {
        const QModelIndex current = selectionModel()->currentIndex();
        const int focusBefore = current.isValid() ? current.row() : -1;
        // Works out where the focus ends up, run by run, as the selection model would move it.
        // With ten rows, the focus at 7 and rows {2, 3, 7}: run (7, 7) moves it to 6, then run (2,
        // 3) lies above it, so it drops by 2 to 4.
        int focus = focusBefore, count = model->Count();
        for (const auto& [first, last] : runs) {
            if (focus >= first && focus <= last)
                focus = first > 0 ? first - 1 : last < count - 1 ? first : -1;
            else if (focus > last)
                focus -= last - first + 1;
            count -= last - first + 1;
        }
        model->RemoveMany(rows, focusBefore, focus);
    }
    QItemSelection marks;
    const auto mark = [&](int first, int last) {
        if (first >= 0)
            marks.select(rows_->index(first, 0), rows_->index(last, 0));
    };
    int first = -1, last = -1;
    std::size_t below = 0;
    // Each surviving mark moves up by the removed rows above it, and neighbours merge into ranges.
    // Selected {1, 2, 4, 5, 8} less rows {2, 3, 7} gives the ranges 1 to 3 and 5 to 5.
    for (const int s : selected) {
        while (below < rows.size() && rows[below] < s)
            ++below;
        if (below < rows.size() && rows[below] == s)
            continue;
        const int now = s - int(below);
        if (first >= 0 && now == last + 1) {
            last = now;
            continue;
        }
        mark(first, last);
        first = last = now;
    }
    mark(first, last);
    // All the ranges go back in one select call.
    if (!marks.isEmpty())
        selectionModel()->select(marks, QItemSelectionModel::Select);
}

void TMBCustomListBox::ClearMarks()
{
    // Told of each range, the view would work out the region of every one of
    // a large scattered selection only to repaint it.
    {
        const QSignalBlocker quiet(selectionModel());
        selectionModel()->clearSelection();
    }
    // With the signals blocked, the whole viewport is repainted to show the marks gone.
    viewport()->update();
}

bool TMBCustomListBox::IsRowSelected(int row) const { return selectionModel()->isSelected(rows_->index(row, 0)); }

std::vector<int> TMBCustomListBox::SelectedRows() const
{
    std::vector<int> rows;
    // The ranges are flattened, sorted and made unique, so callers get ascending distinct rows.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TMBCustomListBox::ItemIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TMBCustomListBox::SetItemIndex(int row)
{
    // Moves the focus without touching the marks; a row out of range leaves no current row.
    selectionModel()->setCurrentIndex(rows_->index(row, 0), QItemSelectionModel::NoUpdate);
}

void TMBCustomListBox::BeginUpdate()
{
    // Calls nest: painting goes off on the first BeginUpdate and comes back on the matching last
    // EndUpdate, with one repaint. An unmatched EndUpdate is ignored.
    if (updates_++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TMBCustomListBox::EndUpdate()
{
    if (updates_ > 0 && --updates_ == 0) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
}

void TMBCustomListBox::DrawItem(QPainter& p, int row, const QRect& rect, bool selected) const
{
    const QPalette& pal = palette();
    // The background goes down first, so a row without a summary is left blank but shows its
    // selection.
    p.fillRect(rect, selected ? pal.brush(QPalette::Highlight) : pal.brush(QPalette::Base));
    const TMessageSummary* s = control_->SummaryAtRow(row);
    if (!s)
        return;
    p.setFont(control_->Font());
    const QColor textColour = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    const int left = rect.left(), top = rect.top(), right = rect.right() + 1, bottom = rect.bottom() + 1;

    const QPixmap* status = nullptr;
    // The flag letter is read in either case; any other letter draws no status picture.
    switch (s->Flag) {
    case 'U':
    case 'u':
        status = &UnreadBitmap;
        break;
    case 'V':
    case 'v':
        status = &ReadBitmap;
        break;
    case 'R':
    case 'r':
        status = &RepliedBitmap;
        break;
    case 'Q':
    case 'q':
        status = &QueuedBitmap;
        break;
    default:
        break;
    }
    // Status and attachment pictures share the first column, at 2 and 20 pixels from the row's
    // left edge; unset pictures are skipped.
    if (status && !status->isNull())
        p.drawPixmap(left + 2, top, *status);
    if (s->HasAttachment && !AttachmentBitmap.isNull())
        p.drawPixmap(left + 20, top, AttachmentBitmap);

    // A black column rule, then the text pen again for the next column.
    auto line = [&](int x) {
        p.setPen(Qt::black);
        p.drawLine(left + x, top, left + x, bottom - 1);
        p.setPen(textColour);
    };
    // x adds up the column widths, so each rule sits at the right end of the column before it.
    int x = ColumnWidths[0];
    line(x);
    DrawClipped(p, QRect(QPoint(left + x + 2, top), QPoint(left + x + ColumnWidths[1] - 2 - 1, bottom - 1)),
                left + x + 2, top, s->From);
    x += ColumnWidths[1];
    line(x);
    DrawClipped(p, QRect(QPoint(left + x + 2, top), QPoint(left + x + ColumnWidths[2] - 2 - 1, bottom - 1)),
                left + x + 2, top, s->Date);
    x += ColumnWidths[2];
    line(x);
    const std::string size = SizeText(s->Size);
    const int sizeWidth = QFontMetrics(p.font()).horizontalAdvance(QString::fromStdString(size));
    DrawClipped(p, QRect(QPoint(left + x + 2, top), QPoint(right - 2 - 1, bottom - 1)),
                left + x + (ColumnWidths[3] - sizeWidth) / 2, top, size);
    x += ColumnWidths[3];
    line(x);
    DrawClipped(p, QRect(QPoint(left + x + 2, top), QPoint(right - 2 - 1, bottom - 1)), left + x + 2, top, s->Subject);
}

// Whole kibibytes plus one: size 0 and 1023 both show "1", 1024 shows "2".
std::string TMBCustomListBox::SizeText(std::int32_t size) { return std::to_string((std::uint32_t(size) >> 10) + 1); }

bool TMBCustomListBox::AcceptsDrop(const QMimeData* data) const
{
    auto* source = qobject_cast<TMBCustomListBox*>(InProcessDrag::SourceOf(data));
    // Only when drops are enabled and the drag comes from another list of this class.
    return DropEnabled && source && source != this;
}

void TMBCustomListBox::mousePressEvent(QMouseEvent* e)
{
    Guarded([&] {
        // Any earlier arming is dropped first. Only a plain left press on a row arms a drag; with
        // Shift or Ctrl the press only changes the selection.
        drag_.Disarm();
        const QPoint pos = e->position().toPoint();
        if (DragEnabled && e->button() == Qt::LeftButton &&
            !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && indexAt(pos).isValid())
            drag_.Arm(pos);
        QListView::mousePressEvent(e);
    });
}

void TMBCustomListBox::mouseMoveEvent(QMouseEvent* e)
{
    Guarded([&] {
        if (drag_.ShouldStart(e->position().toPoint(), e->buttons())) {
            // The drag runs to its end here and returns the widget that took the drop, or none;
            // the control then moves the rows.
            QObject* target = InProcessDrag::Run(this);
            control_->ListEndDrag(target);
            return;
        }
        // While armed, the view does not see the move, so dragging from a row does not stretch the
        // selection.
        if (!drag_.Armed())
            QListView::mouseMoveEvent(e);
    });
}

void TMBCustomListBox::mouseReleaseEvent(QMouseEvent* e)
{
    Guarded([&] {
        drag_.Disarm();
        // The view updates the selection first, so ListClick reads it as the press left it.
        QListView::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton)
            control_->ListClick();
    });
}

void TMBCustomListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    Guarded([&] {
        // The view handles the double click first, so the control sees the row it selected.
        QListView::mouseDoubleClickEvent(e);
        if (e->button() == Qt::LeftButton)
            control_->ListDblClick();
    });
}

void TMBCustomListBox::TakeOrRefuse(QDropEvent* e) const
{
    // A refused drop is ignored, so the system shows it cannot land here.
    if (AcceptsDrop(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TMBCustomListBox::dragEnterEvent(QDragEnterEvent* e) { TakeOrRefuse(e); }

void TMBCustomListBox::dragMoveEvent(QDragMoveEvent* e) { TakeOrRefuse(e); }

void TMBCustomListBox::dropEvent(QDropEvent* e)
{
    // Nothing happens here: the source list moves the row when its drag ends.
    TakeOrRefuse(e);
}
