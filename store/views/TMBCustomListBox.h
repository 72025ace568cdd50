#pragma once
// The message list's inner list: one placeholder row a message (the rows
// carry selection and focus, the control's summaries carry what is drawn),
// fixed row height, extended selection, and a drag that starts only when a
// pressed row is moved past the threshold.

#include "store/views/InProcessDrag.h"

#include <QListView>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class NMailboxViewer;
class QAbstractListModel;

class TMBCustomListBox : public QListView {
    Q_OBJECT
public:
    // control: the message list this list belongs to (also its Qt parent).
    explicit TMBCustomListBox(NMailboxViewer* control);

    NMailboxViewer* Control() const { return control_; }

    QPixmap AttachmentBitmap, UnreadBitmap, QueuedBitmap, ReadBitmap, RepliedBitmap;
    // Widths of columns 1..5 at [0..4], copied from the header.
    std::array<int, 5> ColumnWidths{45, 36, 36, 33, 52};
    bool DragEnabled = false;
    bool DropEnabled = false;

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

    // The placeholder rows.
    int Count() const;
    void ResetRows(int count);
    void AppendRow();
    // Removes rows (ascending, distinct); selection and focus of the others stay with them.
    void RemoveRows(const std::vector<int>& rows);

    bool IsRowSelected(int row) const;
    // The selected rows in ascending order, read from the selection's ranges.
    std::vector<int> SelectedRows() const;
    // Takes every mark off with one repaint; the focus stays.
    void ClearMarks();
    int ItemIndex() const;
    void SetItemIndex(int row);

    // Repaint of every row is held back between these.
    void BeginUpdate();
    void EndUpdate();

    // Paints row on painter inside rect; a row without a summary stays blank.
    void DrawItem(QPainter& painter, int row, const QRect& rect, bool selected) const;

    // The Size column's text: kibibytes begun, so 0..1023 bytes show "1".
    static std::string SizeText(std::int32_t size);

    // Whether this list takes a drop of data dragged from another list.
    bool AcceptsDrop(const class QMimeData* data) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void TakeOrRefuse(QDropEvent* e) const;

    NMailboxViewer* control_;
    QAbstractListModel* rows_;
    int itemHeight_ = 17;
    int updates_ = 0;
    InProcessDrag drag_;
};
