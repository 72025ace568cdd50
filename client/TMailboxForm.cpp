/*
 * The MDI child window that shows one mailbox: a message list, a label counting its rows and a
 * pop-up menu of commands on the selected rows. Open prepares a form for mailbox n: it sets
 * captions and status bitmaps, reads column widths stored under section Positions, and only then
 * attaches the store and the number. The print, reply, forward and redirect commands go through
 * ForEachSelectedMessage, which loads each selected message into the shared TNMailBox before
 * handing it on. Closing stops new view windows, then writes the column widths keyed by mailbox
 * number and the window position keyed by title. MailboxRemoved keeps the number in step when a
 * lower-numbered mailbox is deleted.
 */
#include "client/TMailboxForm.h"

#include "client/Appearance.h"
#include "client/MenuItems.h"
#include "client/PendingCommands.h"
#include "client/core/MailboxFilters.h"
#include "client/core/PrintHeadings.h"
#include "client/ClientContext.h"
#include "client/TNewMessageForm.h"
#include "client/TPrintProgress.h"
#include "client/TTransferForm.h"
#include "client/TViewMailForm.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/gui/WaitCursor.h"
#include "platform/TextCodec.h"
#include "store/views/FormPosition.h"
#include "store/views/NMailboxViewer.h"
#include "store/Settings.h"
#include "store/views/StatusBitmaps.h"
#include "store/views/TMBCustomListBox.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace {

// Key stems for columns 1..5, in the order Status, From, Date, Size, Subject; ColumnWidthName
// appends the mailbox number.
const char* const kWidthNames[5] = {"MessageViewerStatusWidth", "MessageViewerFromWidth", "MessageViewerDateWidth",
                                    "MessageViewerSizeWidth", "MessageViewerSubjectWidth"};

// The list font passed to StoredFont as the default: size 8, bold.
FontSpec DesignedListFont()
{
    FontSpec f;
    f.Name = "MS Sans Serif";
    f.SetSize(8);
    f.Bold = true;
    return f;
}

} // namespace

// column is 1-based and must lie in 1..5: column 3 with n 2 gives "MessageViewerDateWidth2".
std::string TMailboxForm::ColumnWidthName(int column, int n)
{
    return std::string(kWidthNames[column - 1]) + std::to_string(n);
}

TMailboxForm::TMailboxForm(ClientContext& context, QWidget* parent, const std::string& title)
    : TChildForm(parent), context_(context), title_(title)
{
    setObjectName("MailboxForm");
    resize(435, 312);
    // The list takes all spare height; the count label keeps a fixed 21 px strip below it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Viewer = new NMailboxViewer(this);
    Viewer->setObjectName("Viewer");
    Viewer->setToolTip(tr("Double click on a message to view it"));
    Viewer->SetItemHeight(17);
    Viewer->SetDragEnabled(true);
    Viewer->SetDropEnabled(true);
    Viewer->SetNewMessageTop(true);
    column->addWidget(Viewer, 1);
    MessageCount = new QLabel(this);
    MessageCount->setObjectName("MessageCount");
    MessageCount->setFixedHeight(21);
    MessageCount->setFrameShape(QFrame::Panel);
    MessageCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(MessageCount);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // An entry with no name, caption, hint or action, placed between groups of commands.
    const TMenuItem sep{nullptr, nullptr, nullptr, nullptr, {}};
    // The first entry's action is empty, so choosing it only dismisses the menu.
    AddMenuItems(
        PopupMenu1, this,
        {{"N4", "Close menu", nullptr, nullptr, [] {}},
         sep,
         {"Transferselectedmessages1", "Move selected message(s)...", nullptr,
          "Move the selected message(s) to a fifferent mailbox", [this] { MoveSelectedMessages(); }},
         {"DeleteSelected1", "Delete selected message(s)...", nullptr,
          "Delete the selected messages. They will be move to the trash mailbox",
          [this] {
              DeleteSelectedMessages();
              // Events left pending by the move are handled before the menu action returns.
              QApplication::processEvents();
          }},
         {"EmptyMailbox1", "Empty Mailbox...", nullptr, "Empty this mailbox", [this] { EmptyMailbox1Click(); }},
         sep,
         {"Printselectedmessages1", "Print selected message(s)...", nullptr, nullptr,
          [this] { Printselectedmessages1Click(); }},
         sep,
         {"Reply1", "Reply to selected message(s)...", nullptr, nullptr, [this] { Reply1Click(); }},
         {"Forwardselectedmessages1", "Forward selected message(s)...", nullptr, nullptr,
          [this] { Forwardselectedmessages1Click(); }},
         {"Redirectselectedmessages1", "Redirect selected message(s)...", nullptr, nullptr,
          [this] { Redirectselectedmessages1Click(); }},
         sep,
         {"Viewselectedmessages1", "View selected message(s)", nullptr, "Open the selected messages for viewing",
          [this] { Viewer->OpenSelectedMessages(); }}});
    Viewer->SetPopupMenu(PopupMenu1);

    // The first row starts out current.
    Viewer->SetItemIndex(0);
    Guarded([this] {
        Viewer->SetFont(FontFromSpec(StoredFont("MailboxViewerFont", DesignedListFont())));
        Viewer->SetColor(StoredColour("MailboxViewerColour"));
    });
    // Runs whenever the list's rows change, so the count label and the context's counts follow
    // every load, move or delete.
    Viewer->OnChange = [this](QObject*) { ViewerChange(); };
    // The form sees the list's keys before the list does.
    Viewer->List()->installEventFilter(this);
    // Focus given to the form goes to the list, whose key presses eventFilter sees first.
    setFocusProxy(Viewer->List());
    DisablePendingCommands(this);
}

int TMailboxForm::MailboxNumber() const { return Viewer->MailboxNumber(); }

bool TMailboxForm::MailboxRemoved(int n)
{
    // Example: with mine 5 and n 3, this window becomes 4; with n 6 it stays 5.
    const int mine = Viewer->MailboxNumber();
    if (mine == n) {
        // FormClose then skips the column widths, whose key now names another mailbox.
        removed_ = true;
        return true;
    }
    if (mine > n)
        Viewer->SetMailboxNumber(mine - 1); // the same stem, now one place up
    return false;
}

TMailboxForm* TMailboxForm::Open(ClientContext& context, int n)
{
    TNMailBox* box = context.Mailbox;
    // Freed here when its mailbox cannot be read.
    auto form = std::make_unique<TMailboxForm>(context, nullptr, box->MailBoxTitle(n));
    form->setWindowTitle(BytesToScreen(box->MailBoxTitle(n)));
    NMailboxViewer* v = form->Viewer;
    // Only mailbox 2 captions its second column To; every other mailbox uses From.
    v->SetSectionNames({"Status", n == 2 ? "To" : "From", "Date", "Size", "Subject"});
    if (n == 2 || n == 4)
        v->SetDropEnabled(false);
    // For mailbox 2 the read and unread bitmaps are both MAIL_SENT, and for mailbox 4 all three
    // status bitmaps are MAIL_QUEUED.
    const char* read = n == 2 ? "MAIL_SENT" : n == 4 ? "MAIL_QUEUED" : "MAIL_READ";
    const char* unread = n == 2 ? "MAIL_SENT" : n == 4 ? "MAIL_QUEUED" : "MAIL_UNREAD";
    const char* replied = n == 4 ? "MAIL_QUEUED" : "MAIL_SENT";
    v->SetReadBitmap(StatusBitmap(read));
    v->SetUnreadBitmap(StatusBitmap(unread));
    v->SetRepliedBitmap(StatusBitmap(replied));
    v->SetAttachmentBitmap(StatusBitmap("MAIL_ATTACHMENT"));
    v->SetQueuedBitmap(StatusBitmap("MAIL_QUEUED"));
    {
        TWinRegistry reg(ClientContext::SettingsKey());
        // A missing value reads as 0, and any width of 0 or less leaves that column at the
        // viewer's default.
        for (int c = 1; c <= 5; ++c)
            if (const int w = reg.ReadInteger("Positions", ColumnWidthName(c, n), 0); w > 0)
                v->SetColumnWidth(c, w);
    }
    // The store and number are attached only after captions, bitmaps and widths are set.
    v->SetMailbox(box);
    v->SetMailboxNumber(n);
    // The caller takes ownership of the form.
    return form.release();
}

void TMailboxForm::showEvent(QShowEvent* e)
{
    TChildForm::showEvent(e);
    // Only the first show restores the position and installs the view-window factory; later shows
    // run only the base handler.
    if (shown_)
        return;
    shown_ = true;
    // Restored once the window sits in its MDI frame, whose bounds are the ones stored.
    Guarded([this] { RestoreFormPosition(this, title_); });
    // Each message opened from the list gets its window from TViewMailForm::Open with this form's
    // context.
    Viewer->SetMessageFormClass([this](QWidget*) { return TViewMailForm::Open(context_); });
}

void TMailboxForm::ApplyAppearance(const TAppearance& appearance)
{
    // Only the fields the appearance sets are applied; an unset font or colour keeps the current
    // one.
    if (appearance.MailboxViewerFont)
        Viewer->SetFont(FontFromSpec(*appearance.MailboxViewerFont));
    if (appearance.MailboxViewerColour)
        Viewer->SetColor(*appearance.MailboxViewerColour);
}

void TMailboxForm::ViewerChange()
{
    Viewer->SetNewMessageTop(true);
    MessageCount->setText(QString(" %1 message(s)").arg(Viewer->RowCount()));
    context_.CountsChanged();
}

bool TMailboxForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Other keys, and all other events, go to the base filter unchanged.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Delete) {
            Guarded([&] { FormKeyDown(key); });
            // Enter and Space open the message; Del still reaches the list.
            return key != Qt::Key_Delete;
        }
    }
    return TChildForm::eventFilter(watched, e);
}

void TMailboxForm::FormKeyDown(int key)
{
    // Any status text is cleared before the key is acted on.
    context_.SetStatusText({});
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        Viewer->OpenSelectedMessages();
    } else if (key == Qt::Key_Delete) {
        // Deletion happens only on Yes; No or closing the dialog does nothing.
        if (MessageService::MessageDlg("Delete the selected mailbox items?", MsgDlgType::Confirmation, mbYes | mbNo) ==
            mrYes)
            DeleteSelectedMessages();
    }
}

void TMailboxForm::MoveSelectedMessages()
{
    // ItemIndex -1 means no current row, so there is nothing to move.
    if (Viewer->ItemIndex() == -1)
        return;
    {
        WaitCursor wait;
        // A result of 0 means no mailbox was chosen, and no messages move.
        if (const int n = TTransferForm::ChooseMailbox(this, *Viewer->Mailbox()))
            Viewer->MoveSelectedMessages(n);
    }
    // Runs after the wait cursor's scope has ended, so the cursor is already restored.
    QApplication::processEvents();
}

void TMailboxForm::DeleteSelectedMessages()
{
    // An empty list or no current row does nothing, with no prompt.
    if (Viewer->RowCount() == 0 || Viewer->ItemIndex() == -1)
        return;
    // Messages in mailbox 3 are not moved again; instead the user is offered to empty that
    // mailbox.
    if (Viewer->MailboxNumber() == 3) {
        if (MessageService::MessageDlg("You are trying to delete messages that are already marked for deletion.\r\r"
                                       "Would you like to permanently empty the whole trash can?\r",
                                       MsgDlgType::Information, mbYes | mbNo) == mrYes)
            Viewer->Mailbox()->EmptyMailBox(3);
        return;
    }
    // Locals are destroyed in reverse order, so the wait cursor goes first and pending events are
    // processed afterwards, also if the move throws.
    struct AfterMove {
        ~AfterMove() { QApplication::processEvents(); }
    } after;
    WaitCursor wait;
    Viewer->MoveSelectedMessages(3);
}

void TMailboxForm::EmptyMailbox1Click()
{
    // Two confirmations: No on the first stops at once, and only Yes on the second empties the
    // mailbox.
    if (MessageService::MessageDlg("You have selected Empty Mailbox.\r\rIf you select the Yes button then all\r"
                                   "the messages in this mailbox will\rbe permanently removed.\r\r"
                                   "Are you sure you want to continue?",
                                   MsgDlgType::Warning, mbYes | mbNo) == mrNo)
        return;
    if (MessageService::MessageDlg("You are about to permanently delete\rall the messages from this mailbox.\r\r"
                                   "Are you sure you want to continue?",
                                   MsgDlgType::Warning, mbYes | mbNo) == mrYes)
        Viewer->Mailbox()->EmptyMailBox(Viewer->MailboxNumber());
}

bool TMailboxForm::ForEachSelectedMessage(const std::function<void(TNMailBox&)>& handle)
{
    TNMailBox& box = *Viewer->Mailbox();
    bool any = false;
    // RowCount is read again on every pass, and the loop stops early once the program is ending.
    for (int row = 0; row < Viewer->RowCount() && !ProgramEnd::Coming(); ++row) {
        if (!Viewer->IsRowSelected(row))
            continue;
        any = true;
        // Selected again for each message: printing or a new window lets other windows run.
        box.SetCurrentMailBoxNumber(Viewer->MailboxNumber());
        box.SetMsg_Number(Viewer->MessageNumberAt(row));
        box.LoadMessageText();
        handle(box);
    }
    // Shown only when no row was selected, including when the loop stopped early before reaching
    // one.
    if (!any)
        MessageService::ShowMessage("There are no mailbox items selected.");
    return any;
}

void TMailboxForm::Printselectedmessages1Click()
{
    // The print dialog runs once, before any message loads; if it is declined, the selected
    // messages still load, but none prints.
    const bool confirmed = TPrintProgress::RunPrintDialog(this);
    ForEachSelectedMessage([&](TNMailBox& box) {
        if (confirmed)
            // In the font of message text, as a view window prints it, not the list's.
            TPrintProgress::Print(this, StoredMessagePrintLines(box.Msg_Text, Settings.Options.FullHeaders),
                                  MessageTextFont());
    });
}

void TMailboxForm::ComposeFromSelected(ComposeFill (*make)(const ReplyTexts::Source&))
{
    ForEachSelectedMessage([&](TNMailBox& box) {
        TNewMessageForm::OpenFilled(
            context_, make(ReplyTexts::FromStore(box.Msg_Subject, box.Msg_From, box.Msg_Date, box.Msg_Text)));
    });
}

void TMailboxForm::Reply1Click()
{
    // The lambda captures nothing, so it converts to the function pointer ComposeFromSelected
    // takes; AddTextToReply is read for each message.
    ComposeFromSelected(
        [](const ReplyTexts::Source& m) { return ReplyTexts::Reply(m, Settings.Options.AddTextToReply); });
}

void TMailboxForm::Forwardselectedmessages1Click() { ComposeFromSelected(&ReplyTexts::Forward); }

void TMailboxForm::Redirectselectedmessages1Click() { ComposeFromSelected(&ReplyTexts::Redirect); }

void TMailboxForm::closeEvent(QCloseEvent* e)
{
    // closed_ stops a second close event from running FormClose twice; the base handler runs every
    // time.
    if (!closed_) {
        closed_ = true;
        // No message window opens behind a closed list, nor into the exit's closing.
        Viewer->StopOpeningWindows();
        Guarded([this] { FormClose(); });
    }
    TChildForm::closeEvent(e);
}

void TMailboxForm::FormClose()
{
    // Events are processed before the widths are read and again after the position is saved.
    QApplication::processEvents();
    // Its number is now another mailbox's, whose column widths stay its own.
    if (!removed_) {
        TWinRegistry reg(ClientContext::SettingsKey());
        // The five writes go between BeginUpdate and EndUpdate as one batch.
        reg.BeginUpdate();
        for (int c = 1; c <= 5; ++c)
            reg.WriteInteger("Positions", ColumnWidthName(c, Viewer->MailboxNumber()), Viewer->GetColumnWidth(c));
        reg.EndUpdate();
    }
    SaveFormPosition(this, title_);
    QApplication::processEvents();
}

MessageRows TMailboxForm::RowsAsShown() const
{
    // A window closed meanwhile shows no rows: the run ends there.
    const QPointer<NMailboxViewer> viewer = Viewer;
    // The QPointer turns null once the viewer is destroyed, so both functions then give 0 instead
    // of touching it.
    return {[viewer] { return viewer ? viewer->RowCount() : 0; },
            [viewer](std::int32_t row) { return viewer ? viewer->MessageNumberAt(row) : 0; }};
}
