#pragma once
// The MDI child that shows one mailbox: its message list, a panel counting
// the messages and a pop-up menu of the commands on the selected messages.

#include "client/TChildForm.h"
#include "client/core/ReplyTexts.h"

#include <functional>
#include <string>

class QLabel;
class QMenu;
class NMailboxViewer;
class TNMailBox;
struct ClientContext;
struct MessageRows;
struct TAppearance;

class TMailboxForm : public TChildForm {
    Q_OBJECT
public:
    // title: the mailbox's title, the key of the stored window position.
    TMailboxForm(ClientContext& context, QWidget* parent, const std::string& title);

    // Makes the window of mailbox n as the main window opens one: captions,
    // bitmaps, stored column widths, the store and the mailbox number.
    static TMailboxForm* Open(ClientContext& context, int n);

    TChildKind Kind() const override { return TChildKind::MailboxWindow; }
    int MailboxNumber() const override;
    bool MailboxRemoved(int n) override;
    void DeleteCommand() override { DeleteSelectedMessages(); }
    void MoveCommand() override { MoveSelectedMessages(); }
    void PrintCommand() override { Printselectedmessages1Click(); }
    void ReplyCommand() override { Reply1Click(); }
    void ForwardCommand() override { Forwardselectedmessages1Click(); }
    void RedirectCommand() override { Redirectselectedmessages1Click(); }
    void ApplyAppearance(const TAppearance& appearance) override;

    void MoveSelectedMessages();
    // The messages in the order the rows show them, read afresh at each call
    // (the order a filter run takes them in); none once the window is gone.
    MessageRows RowsAsShown() const;
    void DeleteSelectedMessages();
    void EmptyMailbox1Click();
    void Printselectedmessages1Click();
    // One compose window for each selected message, from its stored text; no flag changes.
    void Reply1Click();
    void Forwardselectedmessages1Click();
    void Redirectselectedmessages1Click();
    // The list's rows changed: newest first again, and the count panel.
    void ViewerChange();
    // Writes the column widths and the window position.
    void FormClose();

    // The column-width values of section Positions, column 1..5, for mailbox n.
    static std::string ColumnWidthName(int column, int n);

    NMailboxViewer* Viewer = nullptr;
    QLabel* MessageCount = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormKeyDown(int key);
    // Each selected row's message in the order shown, loaded in the store and
    // handed over; without a selection says so and gives false.
    bool ForEachSelectedMessage(const std::function<void(TNMailBox&)>& handle);
    // A new compose window with make's fill for each selected message.
    void ComposeFromSelected(ComposeFill (*make)(const ReplyTexts::Source&));
    ClientContext& context_;
    std::string title_;
    bool shown_ = false;
    bool closed_ = false;
    // Its mailbox was deleted while it was open.
    bool removed_ = false;
};
