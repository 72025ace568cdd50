/*
 * Shows one stored message in an MDI child window: header values at the top, the body in a
 * MessageTextView, and a list of its attachments below. The mailbox viewer drives it: WMSetViewer
 * attaches the viewer, and WMShowMessage loads the message from the viewer's TNMailBox, fills
 * labels, text and attachments, and marks an unread message viewed. The store's current mailbox
 * and message are shared, so commands that act on the stored message first set ShownMailboxNumber
 * and then MessageNumber in it. Store throws while no viewer or mailbox is attached, so those
 * commands fail until WMSetViewer has run. Reply, forward, redirect and printing take the lines
 * shown in Memo, not the stored text.
 */
#include "client/TViewMailForm.h"

#include "client/core/StoredTextInUtf8.h"

#include "client/Appearance.h"
#include "client/ClientContext.h"
#include "client/core/ComposeRecipients.h"
#include "client/core/PendingEdit.h"
#include "client/core/SendAttachmentList.h"
#include "client/core/StoredMessageIdentity.h"
#include "client/StoredFileRefusal.h"
#include "client/TNewMessageForm.h"
#include "client/core/AttachmentEntry.h"
#include "client/AttachmentItemDelegate.h"
#include "client/TMimeLaunchForm.h"
#include "client/MessageTextView.h"
#include "client/core/PrintHeadings.h"
#include "client/MenuItems.h"
#include "client/PendingCommands.h"
#include "client/core/SenderToAddressBook.h"
#include "client/TPrintProgress.h"
#include "client/TTransferForm.h"
#include "client/TUUdecode.h"
#include "client/WebLinks.h"
#include "controls/TqelSmoothBlotter.h"
#include "platform/AppError.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/WaitCursor.h"
#include "platform/TextCodec.h"
#include "platform/TextFile.h"
#include "store/views/FormPosition.h"
#include "store/views/NMailboxViewer.h"
#include "store/Settings.h"
#include "store/SettingsUtilities.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TMimeManager.h"
#include "store/TNMailBox.h"
#include "transport/PlainFileName.h"

#include <QAction>
#include <QPointer>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The extension of a plain file name, without its point; empty when none.
std::string ExtensionOfName(const std::string& name)
{
    // A trailing point gives no extension: "a." gives "", "a.b.txt" gives "txt" and "notes" gives
    // "".
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot + 1 >= name.size() ? std::string() : name.substr(dot + 1);
}

} // namespace

TViewMailForm::TViewMailForm(ClientContext& context, QWidget* parent) : TChildForm(parent), context_(context)
{
    setObjectName("ViewMailForm");
    setWindowTitle("-");
    resize(551, 414);
    setMinimumSize(365, 300);
    // Opening a viewer clears the main status text.
    context_.SetStatusText({});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BuildHeaderPanel();
    column->addWidget(Panel2);
    Blotter1 = new TqelSmoothBlotter(this);
    Blotter1->setObjectName("Blotter1");
    // The blotter frames the message text with an 8-pixel border in the palette's highlight
    // colour.
    Blotter1->SetBorderWidth(8);
    Blotter1->SetColor(palette().color(QPalette::Active, QPalette::Highlight));
    auto* frame = new QVBoxLayout(Blotter1);
    frame->setContentsMargins(0, 0, 0, 0);
    Memo = new MessageTextView(Blotter1);
    Memo->setObjectName("Memo");
    frame->addWidget(Memo);
    column->addWidget(Blotter1, 1);
    BuildAttachmentPanel();
    column->addWidget(AttachmentPanel);
    BuildMenus();
    CloseOnEscape();
    DisablePendingCommands(this);
    // The stored font and background colour are applied inside Guarded, as every handler in this
    // form is.
    Guarded([this] {
        Memo->setFont(MessageTextFont());
        QPalette p = Memo->palette();
        p.setColor(QPalette::Base, StoredColour("MessageViewerColour"));
        Memo->setPalette(p);
    });
    // The url is captured by reference, which holds because Guarded runs the inner lambda before
    // the outer one returns.
    Memo->OnWebLinkClick = [this](const std::string& url) { Guarded([&] { WebLinkClick(url); }); };
    Memo->OnMailLinkClick = [this](const std::string& address) {
        // Mail links do nothing unless the context offers OpenCompose; the clicked address becomes
        // the new message's recipients through ComposeRecipients::LinkAddress.
        if (context_.OpenCompose)
            Guarded([&] { context_.OpenCompose(ComposeRecipients::LinkAddress(address)); });
    };
    // Focus given to the form goes to the text, so the keyboard scrolls the message.
    setFocusProxy(Memo);
}

void TViewMailForm::BuildHeaderPanel()
{
    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    // The fixed height holds the four rows of header labels.
    Panel2->setFixedHeight(73);
    Panel2->setFrameShape(QFrame::Box);
    Panel2->setAutoFillBackground(true);
    QPalette silver = Panel2->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    Panel2->setPalette(silver);
    auto* grid = new QGridLayout(Panel2);
    grid->setContentsMargins(17, 3, 8, 3);
    grid->setVerticalSpacing(1);
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, Panel2);
        l->setObjectName(name);
        // Plain text, so a subject or address that contains markup is shown as it is.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    grid->addWidget(label("Label1", tr("From:")), 0, 0);
    grid->addWidget(label("Label4", tr("To:")), 1, 0);
    grid->addWidget(label("Label2", tr("Date:")), 2, 0);
    grid->addWidget(label("Label3", tr("Subject:")), 3, 0);
    // The sender is a flat button rather than a label so a click can add it to the address book;
    // "-" is the placeholder until a message is shown.
    From = new QPushButton("-", Panel2);
    From->setObjectName("From");
    From->setFlat(true);
    From->setToolTip(tr("Click to add to address book"));
    From->setStyleSheet("QPushButton { color: red; text-align: left; padding: 0px; }");
    connect(From, &QPushButton::clicked, this, [this] { Guarded([this] { FromClick(); }); });
    grid->addWidget(From, 0, 1);
    ToLabel = label("ToLabel", {});
    Date = label("Date", {});
    Subject = label("Subject", {});
    grid->addWidget(ToLabel, 1, 1);
    grid->addWidget(Date, 2, 1);
    grid->addWidget(Subject, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 61);
}

void TViewMailForm::BuildAttachmentPanel()
{
    AttachmentPanel = new QWidget(this);
    AttachmentPanel->setObjectName("AttachmentPanel");
    // This is only the starting height; dragging the caption in eventFilter changes it.
    AttachmentPanel->setFixedHeight(123);
    auto* column = new QVBoxLayout(AttachmentPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel1 = new QLabel(tr("Message Attachments"), AttachmentPanel);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(22);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setCursor(Qt::SplitVCursor);
    Panel1->setStatusTip(tr(" Hold the left mouse button down to resize the panels"));
    // Filtering the caption's mouse events lets eventFilter turn a drag on it into resizing the
    // attachment panel.
    Panel1->installEventFilter(this);
    column->addWidget(Panel1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    AttachList = new QListWidget(AttachmentPanel);
    AttachList->setObjectName("AttachList");
    // The delegate draws each item from the EntryRole data that FillAttachments sets.
    AttachList->setItemDelegate(new AttachmentItemDelegate(AttachList));
    AttachList->setUniformItemSizes(true);
    AttachList->setToolTip(tr("Click on an attachment to highlight it"));
    // Double-clicking an attachment does the same as the View button.
    connect(AttachList, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { ViewBtnClick(); }); });
    row->addWidget(AttachList, 1);
    auto* panel3 = new QWidget(AttachmentPanel);
    panel3->setObjectName("Panel3");
    panel3->setFixedWidth(101);
    auto* buttons = new QVBoxLayout(panel3);
    ViewBtn = new QPushButton(tr("View"), panel3);
    ViewBtn->setObjectName("ViewBtn");
    ViewBtn->setStatusTip(tr(" View the highlighted attachment"));
    SaveBtn = new QPushButton(tr("Save"), panel3);
    SaveBtn->setObjectName("SaveBtn");
    SaveBtn->setStatusTip(tr(" Save the highlighted attachment"));
    buttons->addWidget(ViewBtn);
    buttons->addWidget(SaveBtn);
    buttons->addStretch(1);
    connect(ViewBtn, &QPushButton::clicked, this, [this] { Guarded([this] { ViewBtnClick(); }); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { Guarded([this] { SaveBtnClick(); }); });
    row->addWidget(panel3);
    column->addLayout(row, 1);
    // Hidden until FillAttachments finds attachments for the shown message.
    AttachmentPanel->hide();
}

void TViewMailForm::BuildMenus()
{
    using Item = TMenuItem;
    const auto fill = [this](QMenu* menu, const std::vector<Item>& items) { AddMenuItems(menu, this, items); };
    // An item with no name, caption, shortcut, hint or action, put between the groups of both
    // menus.
    const Item sep{nullptr, nullptr, nullptr, nullptr, {}};
    const auto copy = [this] { Memo->copy(); };
    const auto selectAll = [this] { Memo->selectAll(); };
    ViewEdit1 = new QMenu(tr("&Edit"), this);
    ViewEdit1->setObjectName("ViewEdit1");
    fill(ViewEdit1,
         {{"Copy1", "&Copy", "Ctrl+C", nullptr, copy}, {"SelectAll1", "Select &All", nullptr, nullptr, selectAll}});
    Message1 = new QMenu(tr("&Message"), this);
    Message1->setObjectName("Message1");
    fill(Message1,
         {{"Next1", "&Next", "F9", nullptr, [this] { ShowNextMessage(); }},
          {"Previous1", "&Previous", "F10", nullptr, [this] { ShowPreviousMessage(); }},
          sep,
          {"Reply1", "&Reply...", "Ctrl+R", nullptr, [this] { ReplyToMessage(); }},
          {"Forward1", "&Forward...", "Ctrl+F", nullptr, [this] { ForwardMessage(); }},
          {"Redirect1", "Redirect...", nullptr, nullptr, [this] { RedirectMessage(); }},
          sep,
          {"Delete1", "&Delete", "Ctrl+D", nullptr, [this] { DeleteMessage(); }},
          {"Transfer1", "&Transfer...", "Ctrl+T", "Transfer to a different mailbox", [this] { FileMessage(); }},
          {"Save1", "&Save...", "Ctrl+S", "Save message text to a file", [this] { SaveCommand(); }},
          {"Print1", "&Print...", nullptr, nullptr, [this] { PrintBtnClick(); }},
          sep,
          {"EditMessage", "Edit Pending...", nullptr, "Edit pending message", [this] { EditMessageClick(); }},
          {"UUDecodemessage1", "UUDecode message", nullptr, nullptr, [this] { UUDecodemessage1Click(); }}});
    // Kept so WMShowMessage can enable Edit Pending only for messages in mailbox 4.
    EditMessage = Message1->findChild<QAction*>("EditMessage");
    ViewerMenu = new QMenu(this);
    ViewerMenu->setObjectName("ViewerMenu");
    fill(ViewerMenu, {{"Next2", "Next", nullptr, nullptr, [this] { ShowNextMessage(); }},
                      {"Previous2", "Previous", nullptr, nullptr, [this] { ShowPreviousMessage(); }},
                      sep,
                      {"Copy2", "Copy", nullptr, nullptr, copy},
                      {"SelectAll2", "Select all", nullptr, nullptr, selectAll},
                      sep,
                      {"Reply2", "Reply", nullptr, nullptr, [this] { ReplyToMessage(); }},
                      {"Forward2", "Forward", nullptr, nullptr, [this] { ForwardMessage(); }},
                      {"Redirect2", "Redirect", nullptr, nullptr, [this] { RedirectMessage(); }},
                      sep,
                      {"Delete2", "Delete", nullptr, nullptr, [this] { DeleteMessage(); }},
                      {"Transfer2", "Transfer", nullptr, nullptr, [this] { FileMessage(); }},
                      {"Save2", "Save", nullptr, nullptr, [this] { SaveCommand(); }},
                      {"Print2", "Print", nullptr, nullptr, [this] { PrintBtnClick(); }}});
    // The custom policy replaces the text view's own context menu with ViewerMenu at the clicked
    // point.
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ViewerMenu->popup(Memo->mapToGlobal(p)); });
}

TViewMailForm* TViewMailForm::Open(ClientContext& context)
{
    auto* form = new TViewMailForm(context);
    // Without an MDI area the form shows as a top-level window, and its saved position is not
    // restored.
    if (!context.AddChild) {
        form->show();
        return form;
    }
    QMdiSubWindow* sub = context.AddChild(form);
    // The saved position is restored before the sub-window is shown.
    Guarded([form] { RestoreFormPosition(form, "MessageViewer"); });
    sub->show();
    sub->mdiArea()->setActiveSubWindow(sub);
    // The keyboard goes with the window: its text scrolls, Escape closes it;
    // it stayed in the list the message was opened from.
    form->Memo->setFocus();
    return form;
}

std::vector<TChildForm::MergedMenu> TViewMailForm::MergedMenus() const { return {{1, ViewEdit1}, {4, Message1}}; }

void TViewMailForm::ApplyAppearance(const TAppearance& appearance)
{
    ApplyTextAppearance(Memo, appearance.MessageViewerFont, appearance.MessageViewerColour);
}

std::vector<std::string> TViewMailForm::SaveLines() const
{
    // The lines as shown; when converted text is shown with its full header, LabelledAsUtf8
    // relabels them before saving.
    return saveLabelledUtf8_ ? LabelledAsUtf8(Memo->Lines()) : Memo->Lines();
}

TNMailBox& TViewMailForm::Store() const
{
    // Either the viewer is gone or its mailbox is closed; commands get this error instead of a
    // null mailbox.
    if (!MailboxViewer || !MailboxViewer->Mailbox())
        throw EAppError("The mailbox of this message is no longer open.");
    return *MailboxViewer->Mailbox();
}

void TViewMailForm::WMSetViewer(NMailboxViewer* Viewer) { MailboxViewer = Viewer; }

void TViewMailForm::WMSetMessageNumber(std::int32_t MailboxNumber, std::int32_t MessageNumber_)
{
    ShownMailboxNumber = MailboxNumber;
    // Only records the numbers; WMShowMessage is what loads and shows a message.
    MessageNumber = MessageNumber_;
}

// Closes the window at the mailbox viewer's request.
void TViewMailForm::WMCloseViewer() { CloseWindow(); }

void TViewMailForm::WMShowMessage(std::int32_t MailboxNumber, std::int32_t MessageNumber_)
{
    ShownMailboxNumber = MailboxNumber;
    MessageNumber = MessageNumber_;
    TNMailBox& box = Store();
    // The mailbox is set before the message number, in the same order as every command here.
    box.SetCurrentMailBoxNumber(MailboxNumber);
    // Edit Pending is enabled only when the store, read back after the set, reports mailbox 4; the
    // same flag later decides whether the edit starts by itself.
    EditMessage->setEnabled(box.CurrentMailBoxNumber() == 4);
    box.SetMsg_Number(MessageNumber_);
    box.LoadMessageText();
    std::vector<std::string> text = box.Msg_Text;
    std::string from = box.Msg_From, to = box.Msg_To;
    // For mailbox 2 the sender and recipient come from the text's own "From: " and "To: " header
    // lines instead of the index fields; each string starts as its label and is handed to
    // GetHeaderValue.
    if (MailboxNumber == 2) {
        from = "From: ";
        GetHeaderValue(text, from);
        to = "To: ";
        GetHeaderValue(text, to);
    }
    Date->setText(BytesToScreen(box.Msg_Date));
    shown_ = ReplyTexts::FromStore(box.Msg_Subject, from, box.Msg_Date, text);
    // The index field holds 40 bytes: a longer subject is its "Subject: " line's.
    const std::string subject = shown_.ShownSubject;
    Subject->setText(BytesToScreen(subject));
    // The body as its charset's characters; a reply, a forward and printing take the lines shown.
    const bool converted = shown_.Text != text;
    text = std::move(shown_.Text);
    // The index field holds 80 bytes: a longer sender is its "From: " line's.
    from = shown_.Sender;
    shownFrom_ = from;
    // "&" would make a keyboard shortcut of the next letter and vanish.
    From->setText(BytesToScreen(from).replace(u'&', QStringLiteral("&&")));
    ToLabel->setText(BytesToScreen(to));
    // shown_ keeps subject, sender and date for replies; its text is cleared because ShownMessage
    // takes the text from Memo.
    shown_.Text.clear();
    shown_.Stored = false;
    const std::int32_t attachStart = box.Msg_AttachStart, attachEnd = box.Msg_AttachEnd;
    // Opening an unread ('U') message marks it viewed ('V'); other flags stay as they are.
    if (box.Msg_Flag == 'U')
        box.SetMessageFlag('V');
    // Saved with its header, converted text must say so in its own label.
    saveLabelledUtf8_ = converted && Settings.Options.FullHeaders;
    // Without full headers everything up to and including the first empty line is dropped: {"From:
    // a", "", "Hi"} becomes {"Hi"}, and a text with no empty line is emptied entirely.
    if (!Settings.Options.FullHeaders) {
        const auto blank = std::find(text.begin(), text.end(), std::string());
        text.erase(text.begin(), blank == text.end() ? text.end() : blank + 1);
    }
    // The wait cursor lasts until the method returns.
    WaitCursor wait;
    FillAttachments(attachStart, attachEnd);
    Memo->SetLines(text);
    setWindowTitle(BytesToScreen(subject));
    // A pending message is not for reading: it goes back into a compose window.
    if (EditMessage->isEnabled() && editStartedFor_ != MessageNumber_) {
        editStartedFor_ = MessageNumber_;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Only an MDI sub-window is minimized; a top-level form stays as it is.
                if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                    sub->showMinimized();
                Guarded([this] { EditMessageClick(); });
            },
            Qt::QueuedConnection);
    }
}

void TViewMailForm::FillAttachments(std::int32_t start, std::int32_t end)
{
    AttachList->clear();
    // AttachmentEntry::Numbers turns the message's start and end into attachment numbers; an empty
    // result hides the whole panel.
    const auto numbers = AttachmentEntry::Numbers(start, end);
    if (numbers.empty()) {
        AttachmentPanel->hide();
        return;
    }
    AttachmentPanel->show();
    for (std::int32_t n : numbers) {
        // The item's text is the attachment number, which SelectedAttachment and
        // PendingAttachments read back with toInt.
        auto* item = new QListWidgetItem(QString::number(n), AttachList);
        TMIMEAttachment rec;
        // Without an attachment manager the record stays default-built and is described as it is.
        if (context_.Attachments) {
            try {
                context_.Attachments->GetAttachment(n, rec);
            } catch (const std::exception&) {
                rec.StoragePath = TAttachmentManager::kNotFound; // drawn blank
            }
        }
        const AttachmentEntry e = AttachmentEntry::Describe(rec);
        // An entry that is not drawn keeps only its number, without EntryRole data.
        if (e.Drawn)
            item->setData(AttachmentItemDelegate::EntryRole,
                          QStringList{QString::fromStdString(e.Icon), BytesToScreen(e.Name), BytesToScreen(e.Size),
                                      BytesToScreen(e.Type), BytesToScreen(e.Description)});
    }
    // The first attachment starts current.
    AttachList->setCurrentRow(0);
}

void TViewMailForm::FlagReplied()
{
    // Reselects the shown message, since the shared store may point elsewhere; reply, forward and
    // redirect each mark it 'R' before the compose window opens.
    TNMailBox& box = Store();
    box.SetCurrentMailBoxNumber(ShownMailboxNumber);
    box.SetMsg_Number(MessageNumber);
    box.SetMessageFlag('R');
}

ReplyTexts::Source TViewMailForm::ShownMessage() const
{
    ReplyTexts::Source s = shown_;
    // The text comes from Memo, so a reply quotes exactly what is shown, with or without the
    // header.
    s.Text = Memo->Lines();
    return s;
}

void TViewMailForm::ReplyToMessage()
{
    FlagReplied();
    TNewMessageForm::OpenFilled(context_, ReplyTexts::Reply(ShownMessage(), Settings.Options.AddTextToReply));
}

void TViewMailForm::ForwardMessage()
{
    FlagReplied();
    TNewMessageForm::OpenFilled(context_, ReplyTexts::Forward(ShownMessage()));
}

void TViewMailForm::RedirectMessage()
{
    FlagReplied();
    TNewMessageForm::OpenFilled(context_, ReplyTexts::Redirect(ShownMessage()));
}

std::vector<TSendAttachment> TViewMailForm::PendingAttachments() const
{
    // Checked before anything is built, so a list longer than SendAttachmentList::kMaxAttachments
    // fails as a whole.
    if (AttachList->count() > SendAttachmentList::kMaxAttachments)
        throw EAppError("A compose window holds no more attachments.");
    std::vector<TSendAttachment> out;
    for (int i = 0; i < AttachList->count(); ++i) {
        TMIMEAttachment rec;
        if (context_.Attachments)
            context_.Attachments->GetAttachment(AttachList->item(i)->text().toInt(), rec);
        // Sending it would fail on a missing file: the queued copy must stay.
        if (!context_.Attachments || rec.StoragePath == TAttachmentManager::kNotFound)
            throw EAppError("Attachment " + AttachList->item(i)->text().toStdString() + " is not recorded.");
        TSendAttachment a;
        a.Name = rec.FileName;
        // Each queued attachment is sent again as an attachment with automatic encoding.
        a.Encoding = aeAuto;
        // The content type is cut to its first 80 bytes.
        a.ContentType = rec.ContentType.substr(0, 80);
        a.Disposition = "Attachment";
        a.Description = rec.Description;
        a.FilePath = rec.StoragePath;
        out.push_back(std::move(a));
    }
    return out;
}

void TViewMailForm::EditMessageClick()
{
    WaitCursor wait;
    TNMailBox& box = Store();
    box.SetCurrentMailBoxNumber(ShownMailboxNumber);
    box.SetMsg_Number(MessageNumber);
    box.LoadMessageText();
    if (box.CurrentMailBoxNumber() != 4) {
        MessageService::ShowMessage("You can only edit pending messages");
        return;
    }
    // What sending will append; loaded from a copy, as only sending switches the signature off.
    TSettingsVariables settings = Settings;
    const std::vector<std::string> signature = SignatureOrNone(settings);
    // Captured while the store still points at the queued message, so KeepQueuedCopy can name it
    // on any failure below.
    const StoredMessageIdentity queued = StoredMessageIdentity::Of(box);
    bool attached = true;
    QPointer<TNewMessageForm> compose;
    try {
        // An empty parse result and a compose window that did not open both lead to the error
        // branch below.
        const auto fill = PendingEdit::Parse(box.Msg_Text, box.Msg_Subject, signature);
        compose = fill ? TNewMessageForm::OpenFilled(context_, *fill) : nullptr;
        if (!compose)
            throw EAppError("no compose window");
        // The compose window's attachment list is cleared before the queued attachments go in.
        compose->AttachmentsLB->clear();
        // Attachment failures are caught here: the compose window stays open with the text, but
        // the queued original is kept instead of deleted.
        try {
            if (AttachList->count() > 0) {
                compose->Attachments = PendingAttachments();
                for (const TSendAttachment& a : compose->Attachments)
                    compose->AttachmentsLB->addItem(BytesToScreen(a.FilePath), BytesToScreen(a.FilePath));
                compose->AttachmentsLB->setCurrentIndex(0);
            }
        } catch (const std::exception&) {
            attached = false;
            MessageService::MessageDlg("Error 1: sending pending mail: Please contact Zelvik", MsgDlgType::Error, mbOK);
        }
        compose->FromList->setEditText(BytesToScreen(shownFrom_));
        compose->Memo1->document()->setModified(true);
    } catch (const std::exception&) {
        // compose is a QPointer, so it is null here if the window was never made or has already
        // been destroyed.
        if (compose)
            compose->KeepQueuedCopy(queued);
        MessageService::ShowMessage("ERROR 2 editing pending. Please contact programmer");
        return;
    }
    // Until it is sent or queued again the message lives only in the compose window.
    if (attached) {
        try {
            // Deleting moves the queued original into mailbox 3, and the return skips the
            // KeepQueuedCopy below.
            DeleteMessage();
            return;
        } catch (...) {
            if (compose)
                compose->KeepQueuedCopy(queued);
            throw;
        }
    }
    if (compose)
        compose->KeepQueuedCopy(queued);
}

void TViewMailForm::ShowNextMessage()
{
    // Moving between messages is the viewer's work; without one these commands do nothing.
    if (MailboxViewer)
        MailboxViewer->ShowNextMessage(this);
}

void TViewMailForm::ShowPreviousMessage()
{
    if (MailboxViewer)
        MailboxViewer->ShowPreviousMessage(this);
}

void TViewMailForm::DeleteMessage()
{
    TNMailBox& box = Store();
    box.SetCurrentMailBoxNumber(ShownMailboxNumber);
    // Outside mailbox 3 deleting moves the message into mailbox 3; in mailbox 3 itself it asks
    // whether to empty that whole mailbox instead.
    if (ShownMailboxNumber != 3) {
        box.SetMsg_Number(MessageNumber);
        box.MoveMessage(box.MailBoxFileName(3)); // the list then closes this window
        return;
    }
    if (MessageService::MessageDlg("You are trying to delete a message that are already marked for deletion.\r\r"
                                   "Would you like to permanently empty the whole trash can?\r",
                                   MsgDlgType::Information, mbYes | mbNo) == mrYes)
        box.EmptyMailBox(3);
}

void TViewMailForm::FileMessage()
{
    TNMailBox& box = Store();
    // ChooseMailbox returns 0 when the dialog was cancelled.
    const int n = TTransferForm::ChooseMailbox(this, box);
    // The mailbox it is in already: nothing to move.
    if (n == 0 || n == ShownMailboxNumber)
        return;
    box.SetCurrentMailBoxNumber(ShownMailboxNumber);
    box.SetMsg_Number(MessageNumber);
    box.MoveMessage(box.MailBoxFileName(n));
}

void TViewMailForm::PrintBtnClick()
{
    if (!TPrintProgress::RunPrintDialog(this))
        return;
    // Prints the shown lines with the header values read back from the labels through
    // ScreenToBytes, using the text view's font.
    TPrintProgress::Print(this,
                          ViewerPrintLines(Memo->Lines(), ScreenToBytes(From->text()), ScreenToBytes(Date->text()),
                                           ScreenToBytes(Subject->text()), Settings.Options.FullHeaders),
                          Memo->font());
}

void TViewMailForm::UUDecodemessage1Click()
{
    WaitCursor wait;
    // The shown lines, not the stored text, are what get decoded.
    TUUdecode::DecodeLines(this, Memo->Lines());
}

void TViewMailForm::WebLinkClick(const std::string& url)
{
    OpenMessageLink(url);
    update();
}

std::int32_t TViewMailForm::SelectedAttachment() const
{
    const int row = AttachList->currentRow();
    // 0 means no attachment: an empty list, no current row, or a current row that is not selected.
    if (AttachList->count() == 0 || row < 0 || !AttachList->item(row)->isSelected())
        return 0;
    return AttachList->item(row)->text().toInt();
}

void TViewMailForm::ViewBtnClick()
{
    const std::int32_t n = SelectedAttachment();
    TMimeManager* mimeTable = context_.MimeTable;
    // Needs the chosen number, the attachment manager and the MIME table; missing any of them,
    // nothing happens.
    if (n == 0 || !context_.Attachments || !mimeTable)
        return;
    TMIMEAttachment rec;
    context_.Attachments->GetAttachment(n, rec);
    // Attachments of sent and queued messages point at the user's own files.
    if (rec.StoragePath == TAttachmentManager::kNotFound || rec.StoredCopy == 0)
        return;
    // The extension comes from the content type first, and otherwise from the plain file name:
    // "report.pdf" gives "pdf".
    std::string ext = mimeTable->ExtensionOf(rec.ContentType);
    if (ext.empty())
        ext = ExtensionOfName(PlainFileName(rec.FileName));
    std::string path;
    context_.Attachments->CopyAttachmentToTemp(n, ext, path);
    // The temporary copy's path is added to the context's TempFiles.
    context_.TempFiles.push_back(path);
    // A type without a viewer asks for one first; the copy's name, not the
    // sender's, chooses what the desktop suggests.
    TMimeLaunchForm::ViewFile(this, *mimeTable, path, rec.ContentType);
}

void TViewMailForm::SaveBtnClick()
{
    const std::int32_t n = SelectedAttachment();
    if (n == 0 || !context_.Attachments)
        return;
    TMIMEAttachment rec;
    context_.Attachments->GetAttachment(n, rec);
    // As in View, only an attachment with a stored copy can be saved.
    if (rec.StoredCopy == 0)
        return;
    FileRequest r;
    r.Type = FileRequest::Save;
    // The name comes from the message: never a folder of its own.
    r.FileName = PlainFileName(rec.FileName);
    const auto picked = MessageService::FileDialog(r);
    // An empty result means the dialog was cancelled; only the first pick is used.
    if (!picked.empty())
        context_.Attachments->SaveAttachmentAs(n, picked.front());
}

void TViewMailForm::FromClick()
{
    if (MessageNumber == 0)
        return; // no message shown yet: the caption is a placeholder
    if (context_.AddressBook) {
        // Adds the sender as shown; the changes are kept first, then any refusal text is shown.
        const auto refused = AddSenderToAddressBook(*context_.AddressBook, shownFrom_);
        context_.AddressBook->KeepChanges();
        if (refused)
            MessageService::ShowMessage(*refused);
    }
}

bool TViewMailForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Panel1) {
        // A left press on the caption starts a drag at its y; each move while dragging grows the
        // panel by how far the mouse went up, never below the caption's height: from 123 with a
        // press at 10, moving to -40 gives 173.
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            dragStartY_ = int(static_cast<QMouseEvent*>(e)->position().y());
            dragging_ = true;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            dragging_ = false;
        } else if (e->type() == QEvent::MouseMove && dragging_) {
            const int y = int(static_cast<QMouseEvent*>(e)->position().y());
            AttachmentPanel->setFixedHeight(std::max(Panel1->height(), AttachmentPanel->height() + dragStartY_ - y));
        }
    }
    // Every event still goes to the base filter, so none is consumed here.
    return TChildForm::eventFilter(watched, e);
}

// Called when mailbox n is removed: true only when this window shows that mailbox and no viewer is
// left to close it; higher numbers shift down by one, so 5 becomes 4 when 3 goes.
bool TViewMailForm::MailboxRemoved(int n)
{
    // A list still there closes its own windows as it goes.
    if (ShownMailboxNumber == n)
        return !MailboxViewer;
    if (ShownMailboxNumber > n)
        --ShownMailboxNumber;
    return false;
}

void TViewMailForm::showEvent(QShowEvent* e)
{
    TChildForm::showEvent(e);
    // Opening a message may have read it: the managers' unread marks follow.
    context_.CountsChanged();
}

void TViewMailForm::closeEvent(QCloseEvent* e)
{
    // The position is saved once, under the name Open restores from, even when a close is asked
    // for more than once.
    if (!positionSaved_) {
        positionSaved_ = true;
        Guarded([this] { SaveFormPosition(this, "MessageViewer"); });
    }
    TChildForm::closeEvent(e);
}
