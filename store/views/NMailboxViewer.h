#pragma once
// The list of the messages of one mailbox of the store: five columns under a
// header (Status, From, Date, Size, Subject), a summary of every message in
// memory, rows that follow the store's change notifications, sorting by a
// click on a column, dragging rows to another mailbox and, in multi-window
// mode, message windows it opens and steers.

#include "store/TMailboxViewerControl.h"
#include "store/views/TMessageSummary.h"
#include "store/views/TMessageWindow.h"
#include "store/TNMailBox.h"

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class TMBCustomListBox;
class TMBHeader;
class TNMailBox;

// (Sender: the control, MessageNumber).
using TMBClickEvent = std::function<void(QObject* Sender, std::int32_t MessageNumber)>;

class NMailboxViewer : public QWidget, public TMailboxViewerControl {
    Q_OBJECT
public:
    explicit NMailboxViewer(QWidget* parent = nullptr);
    // Leaves the store and closes the message windows it opened.
    ~NMailboxViewer() override;

    // After the host has set the properties: reload, font, colour, column
    // widths, default captions and minimum widths.
    void Loaded();

    QColor Color() const { return color_; }
    void SetColor(const QColor& colour);
    QFont Font() const { return font_; }
    // Header height and row height follow the font.
    void SetFont(const QFont& font);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    TNMailBox* Mailbox() const { return mailbox_.data(); }
    void SetMailbox(TNMailBox* store);
    std::int32_t MailboxNumber() const { return mailboxNumber_; }
    void SetMailboxNumber(std::int32_t number);

    QStringList SectionNames() const;
    // Missing sections of the five get their default captions.
    void SetSectionNames(const QStringList& names);

    QPixmap AttachmentBitmap() const;
    void SetAttachmentBitmap(const QPixmap& p);
    QPixmap UnreadBitmap() const;
    void SetUnreadBitmap(const QPixmap& p);
    QPixmap ReadBitmap() const;
    void SetReadBitmap(const QPixmap& p);
    QPixmap RepliedBitmap() const;
    void SetRepliedBitmap(const QPixmap& p);
    QPixmap QueuedBitmap() const;
    void SetQueuedBitmap(const QPixmap& p);

    int ItemIndex() const;
    void SetItemIndex(int row);
    int ItemHeight() const;
    void SetItemHeight(int height);
    bool DragEnabled() const;
    void SetDragEnabled(bool on);
    bool DropEnabled() const;
    void SetDropEnabled(bool on);
    bool NewMessageTop() const { return newMessageTop_; }
    // True: newest message on top; either way any column sort is undone.
    void SetNewMessageTop(bool on);

    // Fired after a reload, an added or removed row, an emptied mailbox and the store's end.
    std::function<void(QObject* Sender)> OnChange;
    // Outside multi-window mode only.
    TMBClickEvent OnMessageClick;
    TMBClickEvent OnMessageDoubleClick;

    void ReloadList();
    void MailboxChanged(TMailboxChangeKind Kind, std::int32_t Index) override;
    // Rows, marks, focus, order and message windows follow in one pass.
    void MessagesRemoved(const std::vector<std::int32_t>& Numbers) override;
    // Column 1..5; never below the column's minimum width.
    void SetColumnWidth(int Column, int Width);
    int GetColumnWidth(int Column) const;
    bool IsRowSelected(int Row) const;
    std::int32_t MessageNumberAt(int Row) const;
    std::int32_t RowCount() const { return std::int32_t(rowOrder_.size()); }
    // The summary row shows; none for a row out of step with the summaries.
    const TMessageSummary* SummaryAtRow(int Row) const;

    // Multi-window mode: windows made by FormClass, owned by the outermost window.
    void SetMessageFormClass(TMessageFormClass FormClass);
    bool MultiWindowMode() const { return multiWindow_; }
    // A window for each selected message: the first few at once, the rest one
    // a turn of the event loop, so the program stays responsive while thousands
    // open; a program end, a reload or another call stops the steps left.
    void OpenSelectedMessages();
    // Messages whose windows are still to open.
    std::size_t WindowsToOpen() const { return toOpen_.size(); }
    // Drops the windows still to open (the list's window closes).
    void StopOpeningWindows() { toOpen_.clear(); }
    void ShowNextMessage(TMessageWindow* Window);
    void ShowPreviousMessage(TMessageWindow* Window);
    // Raises the open window of that message; none when there is none.
    TMessageWindow* FindMessageWindow(std::int32_t MessageNumber);
    // The live message windows, in the order they were opened.
    std::vector<TMessageWindow*> MessageWindows() const;

    // An open message window and the number of the message it shows.
    struct MessageWindowSlot {
        QPointer<QWidget> Widget; // gone when the window is
        TMessageWindow* Window = nullptr;
        std::int32_t MessageNumber = 0;
    };
    // Hands the live message windows over: the list's going then closes none of them.
    std::vector<MessageWindowSlot> ReleaseMessageWindows();
    // Takes over a window that shows a message of this list's mailbox, as if it had opened it.
    void AdoptMessageWindow(const MessageWindowSlot& slot);

    void MoveSelectedMessages(std::int32_t N);
    void InvalidateRows();

    // Sorting by the header: press then release at the same place.
    void HeaderMouseDown(Qt::MouseButton Button, int X, int Y);
    void SortByColumn(Qt::MouseButton Button, int X, int Y);
    // Column 1..5 (0: none) in the order of the button: left ascending, right descending.
    void SortRows(int Column, Qt::MouseButton Button);

    // The inner list's events.
    void ListClick();
    void ListDblClick();
    // A drag of the selected rows ended on target (the widget that took the drop, or none).
    void ListEndDrag(QObject* Target);

    TMBHeader* Header() const { return header_; }
    TMBCustomListBox* List() const { return list_; }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Bind();
    void Unregister();
    void SelectOwnMailbox();
    TMessageSummary ReadSummary(bool blankIsUnread) const;
    void FireChange();
    void ForgetRows();
    void HeaderSectionSized(int section, int newSize);
    void ApplyMinimumWidths();
    // From and Date as wide as the list's width and face give them, while fitted_.
    void FitColumns();
    void PruneSlots();
    void CloseAllWindows();
    void ShowNeighbour(TMessageWindow* Window, int step);
    // Message n shown as read in a window of its own, or the one it has raised.
    void OpenMessageWindow(std::int32_t n);
    void OpenNextWindow();
    void MoveDraggedRowsTo(std::int32_t destination);

    // rowOrder_[r]: the message number row r shows; summaries_[n - 1]: message n.
    std::vector<std::int32_t> rowOrder_;
    std::vector<TMessageSummary> summaries_;
    std::vector<MessageWindowSlot> slots_;
    // The messages OpenSelectedMessages has yet to open, in row order, and the step that opens the next.
    std::deque<std::int32_t> toOpen_;
    QTimer* openStep_;
    bool opening_ = false;

    TMBHeader* header_;
    TMBCustomListBox* list_;
    QColor color_;
    QFont font_;
    QMenu* popupMenu_ = nullptr;
    bool autoPopup_ = true;
    std::int32_t mailboxNumber_ = 0;
    QPointer<TNMailBox> mailbox_;
    QPoint headerPress_{-1, -1};
    std::array<int, 5> minimumWidths_{};
    bool registered_ = false; // holds a slot of the store's registry
    bool newMessageTop_ = false;
    bool multiWindow_ = false;
    TMessageFormClass formClass_;
    QPointer<QWidget> ownerForm_;
    bool sizing_ = false;
    // No width was set or dragged yet: From and Date follow the list's width.
    bool fitted_ = true;
};
