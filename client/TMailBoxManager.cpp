/*
 * An MDI child listing every mailbox, with owner-drawn rows showing a state icon and the title. An
 * edit panel adds, retitles, deletes and opens mailboxes. Row r always stands for mailbox number r
 * + 1. Changes go through a MailboxListEditor built for each action, which saves the settings
 * itself, and the list rows are then updated by hand to match. Opening a mailbox and announcing a
 * removal go through callbacks in ClientContext, so the manager holds no other windows. ShowBy
 * decides whether the edit panel is shown. The window position is restored on the first show and
 * saved on the first close.
 */
#include "client/TMailBoxManager.h"

#include "client/ClientContext.h"
#include "client/MenuItems.h"
#include "client/TSettingsDialog.h"
#include "client/core/MailboxListEditor.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/HelpService.h"
#include "platform/gui/MessageService.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/views/FormPosition.h"
#include "store/views/MessageDropTarget.h"
#include "store/views/StatusBitmaps.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <functional>

// Built for each action with the program's MailboxList, the stored last-mailbox setting, and
// SaveSettings as its save step.
MailboxListEditor ProgramMailboxListEditor(TNMailBox& box)
{
    return MailboxListEditor(box, {MailboxList, Settings.Mailbox.LastMailbox, [] { SaveSettings(); }});
}

namespace {

constexpr int kRowHeight = 20;
constexpr int kHelpContext = 30;

// Draws a row as the manager's list is owner-drawn: the icon of the
// mailbox's state, then its title beside it.
class MailboxRowDelegate : public QStyledItemDelegate {
public:
    MailboxRowDelegate(TNMailBox& box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}

    // Keeps the style's width but fixes every row at kRowHeight, which suits the uniform item
    // sizes set on the list.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& p = option.palette;
        painter->fillRect(option.rect, selected ? p.highlight() : p.base());
        // Read from the headers alone: painting never selects a mailbox.
        const std::string name = MailboxListEditor::RowIcon(box_, index.row());
        const QPixmap icon = name.empty() ? QPixmap() : StatusBitmap(name);
        // A row without an icon still indents its title by the MAIL_READ bitmap's width, so titles
        // line up with the rows that have icons.
        const int iconWidth = icon.isNull() ? StatusBitmap("MAIL_READ").width() : icon.width();
        if (!icon.isNull()) {
            // Red is the bitmaps' transparent colour.
            QPixmap shown = icon;
            shown.setMask(icon.createMaskFromColor(QColor(255, 0, 0)));
            painter->drawPixmap(option.rect.topLeft() + QPoint(2, 2), shown);
        }
        painter->setPen(selected ? p.highlightedText().color() : p.text().color());
        // The title starts 8 pixels to the right of the icon.
        const QRect text = option.rect.adjusted(iconWidth + 8, 0, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }

private:
    TNMailBox& box_;
};

} // namespace

TMailBoxManager::TMailBoxManager(ClientContext& context, QWidget* parent) : TChildForm(parent), context_(context)
{
    setObjectName("MailBoxManager");
    setWindowTitle(tr("Mailbox Manager"));
    resize(kWidth, kHeight);
    setMinimumSize(200, 160);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(4, 4, 4, 4);
    MbxList = new QListWidget(Panel1);
    MbxList->setObjectName("MbxList");
    MbxList->setToolTip(tr("Doubleclick to open"));
    MbxList->setSelectionMode(QAbstractItemView::SingleSelection);
    MbxList->setUniformItemSizes(true);
    // The delegate is a child of the list and reads the mailbox headers through box_ on each
    // paint.
    MbxList->setItemDelegate(new MailboxRowDelegate(*context_.Mailbox, MbxList));
    inner->addWidget(MbxList);
    column->addWidget(Panel1, 1);
    BuildEditPanel();
    column->addWidget(Panel2);

    auto* drop = new MessageDropTarget(MbxList);
    drop->OnDragOver = [this](QPoint at) { MbxListDragOver(at); };
    // Selection changes also call MbxListClick, so moving with the keyboard fills the description
    // too.
    connect(MbxList, &QListWidget::itemClicked, this, [this] { Guarded([this] { MbxListClick(); }); });
    connect(MbxList, &QListWidget::itemSelectionChanged, this, [this] { Guarded([this] { MbxListClick(); }); });
    connect(MbxList, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { MbxListDblClick(); }); });
    // eventFilter turns Return, Enter and Space into a double-click.
    MbxList->installEventFilter(this);
    setFocusProxy(MbxList);
    FillRows();
}

void TMailBoxManager::BuildEditPanel()
{
    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(121);
    auto* grid = new QGridLayout(Panel2);
    grid->setContentsMargins(8, 8, 8, 8);
    const auto button = [this](const char* name, const char* caption, const char* hint, std::function<void()> click) {
        auto* b = NamedWidget<QPushButton>(name, tr(caption), Panel2);
        // The buttons take no focus, so the list keeps the keyboard.
        b->setFocusPolicy(Qt::NoFocus);
        if (hint)
            SetHint(b, tr(hint));
        connect(b, &QPushButton::clicked, this, [click] { Guarded(click); });
        return b;
    };
    AddMailBox = button("AddMailBox", "Add", "Add a new mailbox|Add a new mailbox", [this] { AddMailBoxClick(); });
    DeleteMailBox = button("DeleteMailBox", "Delete", "Delete the selected mailbox|Delete the selected mailbox",
                           [this] { DeleteMailBoxClick(); });
    ChangeMailBox = button("ChangeMailBox", "Change",
                           "Change the selected mailbox's description|Change the selected mailbox's description",
                           [this] { ChangeMailBoxClick(); });
    OpenBtn = button("OpenBtn", "Open", nullptr, [this] { OpenBtnClick(); });
    HelpBtn = button("HelpBtn", "Help", nullptr, [] { HelpService::ShowContext(kHelpContext); });
    // OK and Cancel both only close the window; Add, Change and Delete have already acted.
    BitBtn1 = button("BitBtn1", "OK", nullptr, [this] { CloseWindow(); });
    Cancel = button("Cancel", "Cancel", nullptr, [this] { CloseWindow(); });

    auto* label1 = NamedWidget<QLabel>("Label1", tr("Filename:"), Panel2);
    EditFilename = NamedWidget<QLineEdit>("EditFilename", Panel2);
    // Eight characters at most, which EditFilenameEdited further filters through StemText.
    EditFilename->setMaxLength(8);
    connect(EditFilename, &QLineEdit::textEdited, this, [this] { EditFilenameEdited(); });
    auto* label2 = NamedWidget<QLabel>("Label2", tr("Description:"), Panel2);
    EditDescription = NamedWidget<QLineEdit>("EditDescription", Panel2);
    EditDescription->setMaxLength(80);
    label1->setBuddy(EditFilename);
    label2->setBuddy(EditDescription);

    grid->addWidget(label1, 0, 0);
    grid->addWidget(EditFilename, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(EditDescription, 1, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {AddMailBox, DeleteMailBox, ChangeMailBox, OpenBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {HelpBtn, BitBtn1, Cancel})
        buttons->addWidget(b);
    grid->addLayout(buttons, 2, 0, 1, 4);
    grid->setColumnStretch(3, 1);
}

void TMailBoxManager::FillRows()
{
    MbxList->clear();
    TNMailBox& box = *context_.Mailbox;
    // One row per mailbox number, from 1 to the list's size, each showing that mailbox's title.
    for (int n = 1; n <= int(box.MailBoxes().size()); ++n)
        MbxList->addItem(BytesToScreen(box.MailBoxTitle(n)));
}

void TMailBoxManager::showEvent(QShowEvent* e)
{
    TChildForm::showEvent(e);
    // The position is restored only on the first show, not on each re-show.
    if (shown_)
        return;
    shown_ = true;
    // Once the window sits in its MDI frame, whose bounds are the ones stored.
    Guarded([this] { RestoreFormPosition(this, "MailBoxManager"); });
    MbxList->setFocus();
}

void TMailBoxManager::ShowBy(TManagerCommand command, bool created)
{
    // The frame is the MDI sub-window when there is one, so resizing covers its decorations.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    const auto designedSize = [&] {
        // A maximised frame keeps filling the area: sized, it would stay
        // maximised and frameless at the small size in the corner.
        if (frame->isMaximized())
            return;
        // The frame around the designed client area, as when it was made.
        frame->resize(QSize(kWidth, kHeight) + (frame->size() - size()));
    };
    switch (command) {
    case TManagerCommand::Manager:
        designedSize();
        Panel2->show();
        break;
    case TManagerCommand::ToolButton:
        // A manager made by the tool button opens without the edit panel. Later presses toggle the
        // panel and restore the designed size.
        if (created) {
            Panel2->hide();
        } else {
            Panel2->setVisible(!Panel2->isVisible());
            designedSize();
        }
        break;
    case TManagerCommand::Select:
        // Select hides the panel and leaves the size as it is.
        Panel2->hide();
        break;
    }
}

bool TMailBoxManager::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == MbxList && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Guarded([this] { MbxListDblClick(); });
            // The key is consumed, so the list does not act on it as well.
            return true;
        }
    }
    return TChildForm::eventFilter(watched, e);
}

int TMailBoxManager::SelectedRow() const
{
    const int row = MbxList->currentRow();
    // The current row counts only while it is selected; otherwise the result is -1.
    return row >= 0 && MbxList->item(row)->isSelected() ? row : -1;
}

void TMailBoxManager::MbxListClick()
{
    const int row = SelectedRow();
    if (row >= 0)
        EditDescription->setText(BytesToScreen(context_.Mailbox->MailBoxTitle(row + 1)));
}

void TMailBoxManager::MbxListDblClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Refreshes the description before opening, as a click would.
    MbxListClick();
    OpenMailbox(row);
}

void TMailBoxManager::OpenBtnClick()
{
    const int row = SelectedRow();
    if (row >= 0)
        OpenMailbox(row);
}

void TMailBoxManager::OpenMailbox(int row)
{
    // Passes the 1-based mailbox number. Without a callback, nothing opens.
    if (context_.OpenMailboxWindow)
        context_.OpenMailboxWindow(row + 1);
}

void TMailBoxManager::RepaintList() { MbxList->viewport()->update(); }

void TMailBoxManager::MbxListDragOver(QPoint position)
{
    // Below the last row no mailbox is chosen, so a drop there moves nothing.
    const QModelIndex at = MbxList->indexAt(position);
    {
        // Not a click: what the user typed as a description stays.
        const QSignalBlocker quiet(MbxList);
        // Outside the rows the current row becomes -1.
        MbxList->setCurrentRow(at.isValid() ? at.row() : -1);
    }
    // Lets the moved highlight paint while the drag is still going.
    QApplication::processEvents();
}

void TMailBoxManager::EditFilenameEdited()
{
    const std::string typed = ScreenToBytes(EditFilename->text());
    const std::string kept = MailboxListEditor::StemText(typed);
    if (kept == typed)
        return;
    // Moves the cursor back by the number of bytes StemText removed, never below 0. For example,
    // with the cursor at 6 and 2 bytes dropped, it ends at 4.
    const int cursor = EditFilename->cursorPosition() - int(typed.size() - kept.size());
    EditFilename->setText(QString::fromStdString(kept));
    EditFilename->setCursorPosition(std::max(0, cursor));
}

void TMailBoxManager::AddMailBoxClick()
{
    // The stem is filtered again here, as it is while typing.
    const std::string stem = MailboxListEditor::StemText(ScreenToBytes(EditFilename->text()));
    const std::string title = ScreenToBytes(EditDescription->text());
    const std::string refused = ProgramMailboxListEditor(*context_.Mailbox).Add(stem, title);
    if (!refused.empty()) {
        MessageService::ShowMessage(refused);
        return;
    }
    TNMailBox& box = *context_.Mailbox;
    // After a successful Add the new mailbox is the last one, so its number equals the list's
    // size.
    MbxList->addItem(BytesToScreen(box.MailBoxTitle(int(box.MailBoxes().size()))));
}

void TMailBoxManager::ChangeMailBoxClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const std::string refused =
        ProgramMailboxListEditor(*context_.Mailbox).Retitle(row, ScreenToBytes(EditDescription->text()));
    if (!refused.empty()) {
        MessageService::ShowMessage(refused);
        return;
    }
    MbxList->item(row)->setText(BytesToScreen(context_.Mailbox->MailBoxTitle(row + 1)));
}

void TMailBoxManager::DeleteMailBoxClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (MailboxListEditor::IsPrimaryRow(row)) {
        // For a row that IsPrimaryRow accepts, Remove is called only for its message text, which
        // is shown. The row stays, and no confirmation is asked.
        MessageService::ShowMessage(ProgramMailboxListEditor(*context_.Mailbox).Remove(row));
        return;
    }
    if (MessageService::MessageDlg("Are you sure you want to delete the selected mailbox? All messages in this "
                                   "mailbox will be lost.",
                                   MsgDlgType::Information, mbYes | mbNo) != mrYes)
        return;
    ProgramMailboxListEditor(*context_.Mailbox).Remove(row);
    // The row is removed only after the editor has removed the mailbox.
    delete MbxList->takeItem(row);
    // Its windows would act on whatever mailbox now has its number, and the
    // later ones' on the mailbox before them.
    if (context_.MailboxRemoved)
        context_.MailboxRemoved(row + 1);
}

void TMailBoxManager::closeEvent(QCloseEvent* e)
{
    // closed_ makes the position save happen only once, even if close events repeat.
    if (!closed_) {
        closed_ = true;
        QApplication::processEvents();
        Guarded([this] { SaveFormPosition(this, "MailBoxManager"); });
    }
    TChildForm::closeEvent(e);
}
