/*
 * The program's main MDI frame: it builds the menus, toolbar, status row and tray menu, owns the
 * mailbox, attachment and address-book objects, and fills the shared ClientContext with callbacks
 * through which child windows reach back into it. Every child enters through AddChild, which wraps
 * it in an area frame with two event filters: one keeps it inside the area when first shown, the
 * other hands activation to the front window when it closes. Toolbar and menu commands go to the
 * active child by its kind once RoutedAllowed has passed, and each change of active child
 * re-merges the menu bar by group index and re-enables the buttons in FormActivate. The destructor
 * abandons running jobs, empties the context callbacks and deletes the children one by one before
 * the area.
 */
#include "client/TMailMainForm.h"
#include "platform/DialUpService.h"

#include "client/AttachmentCommands.h"
#include "client/ExitWindow.h"
#include "client/FilterRunWindow.h"
#include "client/MailCheckWindow.h"
#include "client/SendQueueWindow.h"
#include "client/core/StaleScratch.h"
#include "platform/ProgramFolder.h"
#include "client/SettingsCommands.h"
#include "client/TAboutDialog.h"
#include "client/MenuItems.h"
#include "client/PendingCommands.h"
#include "client/ProgramIcon.h"
#include "client/SharedPrinter.h"
#include "client/TColourAndFontDlg.h"
#include "client/TMailBoxManager.h"
#include "controls/ApplicationWindow.h"
#include "controls/TPanelClock.h"
#include "controls/TTrayIcon.h"
#include "client/TSignatureForm.h"
#include "client/TUUdecode.h"
#include "client/WebLinks.h"
#include "client/TNewMessageForm.h"
#include "client/core/ComposeRecipients.h"
#include "platform/AppError.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/HelpService.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/WaitCursor.h"
#include "platform/TextCodec.h"
#include "platform/TextFile.h"
#include "platform/Version.h"
#include "store/views/FormPosition.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TMimeManager.h"
#include "store/TNMailBox.h"
#include "store/Settings.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QProgressBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

// A status field that clears itself when clicked.
class ClickClearLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Any mouse button empties the text, and the press is not passed on to QLabel.
    void mousePressEvent(QMouseEvent*) override { clear(); }
};

// Moves a child window into the visible part of the MDI area as far as it fits.
void KeepInside(const QWidget* area, QMdiSubWindow* sub)
{
    // Minimised and maximised frames are placed by the area itself, so they are left where they
    // are.
    if (sub->isMinimized() || sub->isMaximized())
        return;
    const QSize room = area->size();
    const QRect r = sub->geometry();
    // The max(0, ...) keeps the upper bound from falling below zero, which std::clamp needs. For
    // example, a room 400 wide and a window 300 wide at x 250 give clamp(250, 0, 100) = 100. A
    // window 500 wide gives a bound of max(0, -100) = 0, so x becomes 0 and its left edge and
    // title bar stay in view.
    sub->move(std::clamp(r.x(), 0, std::max(0, room.width() - r.width())),
              std::clamp(r.y(), 0, std::max(0, room.height() - r.height())));
}

// When a child window first appears, wherever it was placed or restored to,
// it is kept inside the MDI area.
class KeepInsideOnShow : public QObject {
public:
    // Parented to the frame, so the filter goes with it even if the frame never shows.
    KeepInsideOnShow(QWidget* area, QMdiSubWindow* sub) : QObject(sub), area_(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        auto* sub = static_cast<QMdiSubWindow*>(watched);
        // Only the first Show is acted on. The filter removes itself and is deleted later rather
        // than at once, since it is still inside its own eventFilter call. Later shows, such as a
        // restore from an icon, leave the window where it was put.
        sub->removeEventFilter(this);
        deleteLater();
        KeepInside(area_, sub);
        // The Show itself still goes through; the filter only moves the frame.
        return false;
    }

private:
    QWidget* area_;
};

// When the active child window is closed, the window in front of the others
// that is not an icon becomes the active one.
class ActivateFrontOnClose : public QObject {
public:
    // Parented to the frame, so it lives exactly as long as the frame it watches.
    ActivateFrontOnClose(QMdiArea* area, QMdiSubWindow* sub) : QObject(sub), area_(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only Close and Hide matter: Close picks the successor and the Hide that follows it
        // applies the choice.
        if (e->type() != QEvent::Close && e->type() != QEvent::Hide)
            return false;
        // Not a frame any more while the frame is being destroyed.
        auto* sub = qobject_cast<QMdiSubWindow*>(watched);
        if (!sub)
            return false;
        // The front one is chosen before the close, which already activates
        // and raises the area's own choice before the window is hidden.
        if (e->type() == QEvent::Close) {
            // A successor is remembered only when the closing frame is the current one, so closing
            // a background window leaves the active window alone. next_ is a QPointer, so a
            // successor destroyed between the Close and the Hide reads as null and is skipped.
            next_ = area_->currentSubWindow() == sub ? FrontOther(sub) : nullptr;
        } else if (e->type() == QEvent::Hide && sub->isHidden() && next_) {
            // Hidden by its own close, not with the whole main window.
            area_->setActiveSubWindow(next_);
            // Cleared so that a later Hide of the same frame, without a new Close, activates
            // nothing.
            next_ = nullptr;
        }
        // Both events always go on to the frame; the filter never swallows them.
        return false;
    }

private:
    // Walks the stacking order from its end, which is the topmost frame, down to the bottom. The
    // first frame that is not the closing one and is neither hidden nor minimised wins. The result
    // is null when all the others are icons or hidden, and the area's own choice then stands.
    QMdiSubWindow* FrontOther(QMdiSubWindow* sub) const
    {
        const auto stack = area_->subWindowList(QMdiArea::StackingOrder);
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (*it != sub && !(*it)->isHidden() && !(*it)->isMinimized())
                return *it;
        return nullptr;
    }

    QMdiArea* area_;
    QPointer<QMdiSubWindow> next_;
};

} // namespace

TMailMainForm::TMailMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("MailMainForm");
    setWindowTitle(tr("Zelvik Mail 32"));
    setMinimumSize(500, 300);
    setWindowIcon(ProgramIcon());
    // The area is the central widget, and every child window is a frame inside it.
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("MdiArea");
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A closed window gives the front to the one behind it, the one the user
    // was in, as the window system does; in the order they were made the area
    // would raise the first window made (the Mailbox Manager) over the others.
    mdi_->setActivationOrder(QMdiArea::StackingOrder);
    setCentralWidget(mdi_);
    // The menus, toolbar, status row and tray menu are built before anything looks up their items
    // and buttons by name.
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    BuildTrayIcon();
    DisablePendingCommands(this);
    // Before any stored file is read: what a killed rewrite left is not read back.
    Guarded([] { RemoveStaleScratchCopies(ProgramFolder()); });
    // A decode the last run did not see to its end left a copy of a message's text.
    Guarded([] { TUUdecode::RemoveInput(); });
    // The mailbox, attachment manager and address book are children of the frame. Qt deletes them
    // only after the destructor body has run, so they outlive the child windows that reach them
    // through the context.
    Mailbox = new TNMailBox(this);
    Mailbox->setObjectName("Mailbox");
    AttachmentManager = new TAttachmentManager(this);
    AttachmentManager->setObjectName("AttachmentManager");
    // A damaged index is said once here and then left alone.
    Guarded([this] { AttachmentManager->Loaded(); });
    AddressBook2 = new TAddressBook(this);
    AddressBook2->setObjectName("AddressBook2");
    // Child windows reach the frame only through context_, and each lambda here captures this; the
    // destructor empties them all again.
    context_.Mailbox = Mailbox;
    context_.Attachments = AttachmentManager;
    context_.AddressBook = AddressBook2;
    context_.StatusText = [this](const QString& text) { SetStatusText(text); };
    context_.AddChild = [this](TChildForm* child) { return AddChild(child); };
    context_.OpenMailboxWindow = [this](int n) { OpenMailboxWindow(n); };
    context_.OpenCompose = [this](const std::string& to) { OpenComposeWindow(to); };
    context_.NewCompose = [this] { return NewComposeWindow(); };
    context_.MailboxRemoved = [this](int n) { MailboxRemoved(n); };
    context_.CheckMail = [this](std::function<void()> then) { CheckMail2Click(std::move(then)); };
    // Each open manager, however many there are, repaints its icons; with none open the loop does
    // nothing.
    context_.MailboxCountsChanged = [this] {
        for (TChildForm* c : Children())
            if (auto* manager = qobject_cast<TMailBoxManager*>(c))
                manager->RepaintList();
    };
    SetUpMailCheck();
    // Each change of active child, including to none (a null frame), re-merges the menus and
    // re-enables the buttons through CurrentChildChanged.
    connect(mdi_, &QMdiArea::subWindowActivated, this, &TMailMainForm::CurrentChildChanged);
    DoFormActivate();
}

TMailMainForm::~TMailMainForm()
{
    // A run still going calls back no window that is going.
    AbandonRun(exit_);
    AbandonRun(filterRun_);
    AbandonRun(sendQueue_);
    AbandonRun(mailCheck_);
    // Children closing while the frame goes must not reach its half-destroyed menus.
    disconnect(mdi_, nullptr, this, nullptr);
    // Each callback is reset to an empty std::function, so none of them keeps a pointer to this
    // frame past its destructor.
    context_.StatusText = nullptr;
    context_.AddChild = nullptr;
    context_.OpenMailboxWindow = nullptr;
    context_.OpenCompose = nullptr;
    context_.NewCompose = nullptr;
    context_.MailboxRemoved = nullptr;
    context_.CheckMail = nullptr;
    context_.MailboxCountsChanged = nullptr;
    // The child windows hold the context: they go while it is still there, one
    // by one while the area is whole, since a closing mailbox window brings its
    // message windows to the front of the area first.
    // A window destroyed with its frame closes its message windows while the
    // frame is half gone: the area then looks for the next window among the
    // frames it still lists, which only the order they were made keeps safe.
    mdi_->setActivationOrder(QMdiArea::CreationOrder);
    // The frames are held by QPointer because deleting one can delete others, as a mailbox window
    // closes its message windows. A frame already gone reads as null, and deleting null does
    // nothing.
    std::vector<QPointer<QMdiSubWindow>> subs;
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        // The child's own connections to this frame, such as Activated, are cut first. Signals
        // sent while it is destroyed then reach no slot of the half-destroyed frame.
        if (sub->widget())
            disconnect(sub->widget(), nullptr, this, nullptr);
        subs.emplace_back(sub);
    }
    for (const QPointer<QMdiSubWindow>& sub : subs)
        delete sub.data();
    // The area goes explicitly here, not with the frame's QObject children, and mdi_ is then set
    // to null.
    delete mdi_;
    FreeRASSetupForm();
    mdi_ = nullptr;
}

void TMailMainForm::BuildMenus()
{
    using Item = TMenuItem;
    // The helper makes one menu, fills it through AddMenuItems, which also records the named
    // actions in items_, and keeps it in menus_ with its group and placeholder flag and in
    // menusByName_ under its name. A placeholder menu (Edit, Message, Transfer) is never put in
    // the bar by MergeMenus, so its slot in the group order is there only for a child's menu of
    // the same group.
    const auto menu = [this](const char* name, const char* caption, int group, bool placeholder,
                             const std::vector<Item>& items) {
        auto* m = new QMenu(tr(caption), this);
        m->setObjectName(name);
        AddMenuItems(m, this, items, &items_);
        menus_.push_back({group, m, placeholder});
        menusByName_[name] = m;
        return m;
    };
    // The entry with all fields empty is the one placed wherever a separator stands between items.
    const Item sep{nullptr, nullptr, nullptr, nullptr, {}};
    menu("File1", "&File", 0, false,
         {{"Save1", "&Save...", nullptr, " Save the current message to disk", [this] { SaveBtnClick(); }},
          sep,
          {"Mergefromfile1", "&Load from file...", nullptr, nullptr, [this] { Mergefromfile1Click(); }},
          sep,
          {"EmptyAttDir", "Clear attachment directory...", nullptr, nullptr, [this] { EmptyAttDirClick(context_); }},
          sep,
          {"Print1", "&Print...", nullptr, "Print the current message", [this] { PrintBtnClick(); }},
          {"PageSetup1", "Page Setup...", nullptr, " Set the print margins", {}},
          {"PrintSetup1", "Print Setup...", nullptr, " Windows printer setup", [this] { PrintSetup1Click(); }},
          sep,
          {"Exit1", "E&xit", nullptr, " Exit the program", [this] { close(); }}});
    // Page Setup has no command and is shown disabled.
    items_["PageSetup1"]->setEnabled(false);
    menu("Edit1", "&Edit", 1, true, {});
    // The A: the M belongs to a message window's Message menu.
    menu("Mail1", "M&ail", 2, false,
         {{"CheckMail2", "Check &Mail", "Ctrl+M", " Check the host for new mail", [this] { CheckMail2Click(); }},
          {"NewMessage1", "New Message...", "Ctrl+N", " Create a new message", [this] { NewBtnClick(); }},
          sep,
          {"SendQueued1", "Send Queued", "Ctrl+Q", "Send queued mail and check new mail",
           [this] { SendQueuedBtnClick(); }}});
    menu("Mailbox1", "Mail&box", 3, false,
         {{"Manager1", "&Manager...", nullptr, nullptr, [this] { Manager1Click(); }},
          {"SelectMailBox1", "Select...", nullptr, "Select a mailbox from a list", [this] { SelectMailBox1Click(); }}});
    menu("Message1", "Me&ssage", 4, true, {});
    menu("Transfer1", "&Transfer", 5, true, {});
    // The group numbers set the order in the bar: 0 to 5 for the main menus, then 77, 88 and 99. A
    // child's menu with a number in between lands between them.
    menu("Setup2", "Set&up", 77, false,
         {{"AddressBook1", "Address Book...", nullptr, " Edit the address book", [this] { AddressBook1Click(); }},
          {"AdvancedOptions1", "Advanced Options...", nullptr, nullptr, [this] { AdvancedOptions1Click(); }},
          {"Fonts1", "Appearance...", nullptr, nullptr, [this] { Fonts1Click(); }},
          {"KillList1", "Kill List...", nullptr, nullptr, [this] { KillList1Click(); }},
          {"MailboxFilters1", "Mailbox Filters...", nullptr, "Set filters for incoming messages",
           [this] { MailboxFilters1Click(); }},
          {"MIMESetup1", "MIME Setup...", nullptr, " Setup applications", [this] { MIMESetup1Click(this, context_); }},
          {"MultiPOP3setup1", "Multi POP3 setup...", nullptr, nullptr, [this] { MultiPOP3setup1Click(); }},
          {"GeneralSetup1", "Network Setup...", nullptr, " Setup your mail account information",
           [this] { Setup1Click(); }},
          {"Options1", "Options...", nullptr, " Set mail preferences and web browser", [this] { Options1Click(); }},
          {"RAS2", "RAS Setup...", nullptr, nullptr, [this] { RAS2Click(); }},
          {"Signature1", "Signature...", nullptr, " Create a signature to include at the end of your messages",
           [this] { Signature1Click(); }}});
    QMenu* window = menu(
        "Window1", "&Window", 88, false,
        {{"Tile1", "&Tile", nullptr, " Tile the open windows", [this] { mdi_->tileSubWindows(); }},
         {"Cascade1", "&Cascade", nullptr, " Cascade the open windows", [this] { Cascade1Click(); }},
         {"CloseAll1", "Close &All", nullptr, " Close all open windows", [this] { CloseAll1Click(); }},
         {"ArrangeIcons1", "Arrange Icons", nullptr, " Tidy up the icons on the program desktop",
          [this] { ArrangeIcons1Click(); }},
         {"Next1", "&Next", "F6", " Next window", [this] { mdi_->activateNextSubWindow(); }},
         {"Previous1", "&Previous", "Shift+F6", " Previous window", [this] { mdi_->activatePreviousSubWindow(); }},
         sep,
         // Ctrl+F4 closes the active child, as in every MDI frame; its letter
         // is not the C of Cascade.
         {"Close1", "Cl&ose", "Ctrl+F4", " Close the active window", [this] { Close1Click(); }}});
    // The list of child windows follows the fixed items.
    connect(window, &QMenu::aboutToShow, this, [this, window] {
        // The list is rebuilt each time the menu opens. Entries marked ChildEntry from the last
        // opening are removed first, and deleted later rather than at once, while the menu is
        // still handling the event.
        for (QAction* a : window->actions())
            if (a->property("ChildEntry").toBool())
                window->removeAction(a), a->deleteLater();
        const auto subs = mdi_->subWindowList();
        if (!subs.isEmpty())
            window->addSeparator()->setProperty("ChildEntry", true);
        int n = 1;
        for (QMdiSubWindow* sub : subs) {
            // Entries are numbered from 1 in the area's default list order as "&1 title", "&2
            // title" and so on. The active frame's entry is checked, and choosing an entry makes
            // its frame active.
            QAction* a = window->addAction(QString("&%1 %2").arg(n++).arg(sub->windowTitle()));
            a->setProperty("ChildEntry", true);
            a->setCheckable(true);
            a->setChecked(sub == mdi_->activeSubWindow());
            connect(a, &QAction::triggered, this, [this, sub] { mdi_->setActiveSubWindow(sub); });
        }
    });
    menu("Help1", "&Help", 99, false,
         {{"Contents1", "&Contents", nullptr, nullptr, [] { HelpService::ShowContext(0); }},
          {"TopicSearch1", "Topic Search", nullptr, nullptr, [] { HelpService::ShowContext(0); }},
          {"HowtouseHelp1", "How to Use Help", nullptr, nullptr, [] { HelpService::ShowContext(0); }},
          sep,
          {"Zelvikwebsite1", "Zelvik web site", nullptr, nullptr, [this] { Zelvikwebsite1Click(); }},
          {"FrequentlyAskeQuestionsFAQ1", "Frequently Asked Questions [FAQ]", nullptr, nullptr,
           [this] { FrequentlyAskeQuestionsFAQ1Click(); }},
          sep,
          {"About1", "&About...", nullptr, " About this program", [this] { ShowAboutDialog(this); }}});
    // With no child, the bar gets every menu that is not a placeholder, in group order.
    MergeMenus(nullptr);
}

void TMailMainForm::PrintSetup1Click()
{
    // The printer set-up: which printer, its paper and its properties. Nothing
    // is printed; the choice holds for every later print.
    QPrintDialog dialog(&SharedPrinter(), this);
    dialog.setObjectName("PrinterSetupDialog1");
    dialog.setWindowTitle(tr("Print Setup"));
    // Besides the printer choice, the dialog offers print to file and the page size.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // The OK text is set only when the dialog has a button box; where findChild finds none,
    // nothing changes.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(tr("OK"));
    ModalRunner::ShowModal(&dialog);
}

void TMailMainForm::ArrangeIcons1Click()
{
    // Only the minimised windows move: in rows from the bottom left, as icons lie.
    const QSize area = mdi_->viewport()->size();
    // Icons are laid with their bottom edge at y, starting at the left of the area's bottom edge.
    int x = 0, y = area.height();
    int rowHeight = 0;
    for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize icon = sub->size();
        // A new row starts one row height higher when the next icon would pass the right edge, but
        // never for the first icon of a row, so an icon wider than the area still gets a row of
        // its own. For example, in an area 400×300 with icons 160×30, the first two go to (0,270)
        // and (160,270). The third would end at 480, so it goes to (0,240).
        if (x > 0 && x + icon.width() > area.width()) {
            x = 0;
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, icon.height());
        // The max keeps icons from going above the top of the area when there are too many rows.
        sub->move(x, std::max(0, y - icon.height()));
        x += icon.width();
    }
}

void TMailMainForm::Cascade1Click()
{
    // From the back to the front, each window a title bar lower and further
    // right than the one behind it: every title bar stays in view, and the
    // front window stays in front and active.
    std::vector<QMdiSubWindow*> stack;
    // The stacking order runs from the bottom frame to the top one, so the front window is placed
    // last, furthest down and right, and raised last.
    for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::StackingOrder))
        if (sub->isVisible() && !sub->isMinimized())
            stack.push_back(sub);
    if (stack.empty())
        return;
    QMdiSubWindow* active = mdi_->activeSubWindow();
    const QSize area = mdi_->viewport()->size();
    const QStyle* style = stack.front()->style();
    const int step = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, stack.front()) +
                     style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, stack.front());
    // Each window is as large as the area leaves it after the steps of all.
    const int offsets = step * int(stack.size() - 1);
    // Each window gets at least three quarters of the area, otherwise what the steps leave. For
    // example, an area 800×600 with step 30 and four windows gives offsets of 90 and a size of
    // max(600, 710) × max(450, 510) = 710×510; the last window at (90,90) ends exactly at 800.
    const QSize size(std::max(area.width() * 3 / 4, area.width() - offsets),
                     std::max(area.height() * 3 / 4, area.height() - offsets));
    QPoint at(0, 0);
    for (QMdiSubWindow* sub : stack) {
        // A maximised frame is first shown normal, so the geometry set next applies to a normal
        // frame.
        if (sub->isMaximized())
            sub->showNormal();
        // A window's own minimum can push it past the area's edge, and the run of positions then
        // starts again at the top left. With ten windows in the area above, each is 600×450, and
        // the eighth, at 210, would end at 810, so it goes back to (0,0).
        const QSize wanted = size.expandedTo(sub->minimumSize()).boundedTo(sub->maximumSize());
        if (at.x() + wanted.width() > area.width() || at.y() + wanted.height() > area.height())
            at = QPoint(0, 0);
        sub->setGeometry(QRect(at, wanted));
        sub->raise();
        at += QPoint(step, step);
    }
    // Raising does not activate, so the window that was active before is made active again at the
    // end.
    if (active)
        mdi_->setActiveSubWindow(active);
}

void TMailMainForm::BuildToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("Panel4");
    bar->setMovable(false);
    bar->setFixedHeight(50);
    addToolBar(Qt::TopToolBarArea, bar);
    struct Button {
        const char* name;
        const char* caption;
        const char* hint;
        QStyle::StandardPixmap icon;
        std::function<void()> command;
    };
    const std::vector<Button> buttons = {
        {"DeleteBtn", "Trash", "Delete selected message(s)", QStyle::SP_TrashIcon, [this] { DeleteBtnClick(); }},
        {"FileBtn", "Move", nullptr, QStyle::SP_DirIcon, [this] { FileBtnClick(); }},
        {"SaveBtn", "Save", nullptr, QStyle::SP_DialogSaveButton, [this] { SaveBtnClick(); }},
        {"PrintBtn", "Print", nullptr, QStyle::SP_FileDialogDetailedView, [this] { PrintBtnClick(); }},
        {"PreviousBtn", "Previous", nullptr, QStyle::SP_ArrowBack, [this] { PreviousBtnClick(); }},
        {"NextBtn", "Next", nullptr, QStyle::SP_ArrowForward, [this] { NextBtnClick(); }},
        {"NewBtn", "New", nullptr, QStyle::SP_FileIcon, [this] { NewBtnClick(); }},
        {"CheckMailBtn", "Check", nullptr, QStyle::SP_BrowserReload, [this] { CheckMail2Click(); }},
        {"SendQueuedBtn", "Send Q", nullptr, QStyle::SP_ArrowUp, [this] { SendQueuedBtnClick(); }},
        {"ReplyButton", "Reply", nullptr, QStyle::SP_ArrowLeft, {}},
        {"MailBoxMan", "Mailbox", nullptr, QStyle::SP_DirHomeIcon, [this] { MailBoxManClick(); }},
        {"AddressBookBtn", "Address", nullptr, QStyle::SP_FileDialogContentsView, [this] { AddressBook1Click(); }},
        {"FilterBtn", "Filter", nullptr, QStyle::SP_FileDialogListView, [this] { FilterBtnClick(); }},
    };
    for (const auto& b : buttons) {
        auto* button = new QToolButton(bar);
        button->setObjectName(b.name);
        button->setText(tr(b.caption));
        button->setIcon(style()->standardIcon(b.icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumSize(50, 45);
        if (b.hint)
            SetHint(button, tr(b.hint));
        // Each command runs inside Guarded. A button without a command, such as Reply, has no
        // click handler of its own.
        if (b.command)
            connect(button, &QToolButton::clicked, this, [cmd = b.command] { Guarded(cmd); });
        bar->addWidget(button);
        // buttons_ holds every button by name, which FormActivate and Button look up.
        buttons_[b.name] = button;
    }
    // The Reply button drops down the reply pop-up.
    auto* popup = new QMenu(this);
    popup->setObjectName("ReplyPopup");
    AddMenuItems(popup, this,
                 {{"Reply1", "Reply", nullptr, "Reply| Send a reply to the current message", [this] { Reply1Click(); }},
                  {"Forward1", "Forward", nullptr, " Forward the current message ", [this] { ForwardBtnClick(); }},
                  {"Redirect1", "Redirect", nullptr, " Redirect message", [this] { RedirectBtnClick(); }}},
                 &items_);
    menusByName_["ReplyPopup"] = popup;
    // Relies on the ReplyButton entry made in the loop above. InstantPopup opens the reply menu on
    // the click itself, as the button has no command of its own.
    buttons_["ReplyButton"]->setMenu(popup);
    buttons_["ReplyButton"]->setPopupMode(QToolButton::InstantPopup);
}

void TMailMainForm::BuildStatusBar()
{
    auto* bottom = new QWidget(this);
    bottom->setObjectName("StatusPanel");
    bottom->setFixedHeight(31);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(4, 2, 4, 2);
    // The left label, stretched over the free width, shows hints through ShowHint.
    statusPanel_ = new QLabel(bottom);
    statusPanel_->setObjectName("StatusPanelText");
    statusPanel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(statusPanel_, 1);
    // The status field gets a usable width so the mail check's texts are seen.
    panel2_ = new ClickClearLabel(bottom);
    panel2_->setObjectName("Panel2");
    panel2_->setMinimumWidth(220);
    panel2_->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QHBoxLayout(panel2_);
    inner->setContentsMargins(6, 0, 6, 0);
    gauge_ = new QProgressBar(panel2_);
    gauge_->setObjectName("Gauge1");
    // The gauge works in percent, from 0 to 100, and starts hidden.
    gauge_->setRange(0, 100);
    gauge_->hide();
    inner->addWidget(gauge_);
    row->addWidget(panel2_);
    // The clock has a fixed width at the right, and clicks on it are turned off.
    PanelClock1 = new TPanelClock(bottom);
    PanelClock1->setObjectName("PanelClock1");
    PanelClock1->AllowClick = false;
    PanelClock1->setFixedWidth(218);
    row->addWidget(PanelClock1);
    statusBar()->addWidget(bottom, 1);
    statusBar()->setSizeGripEnabled(false);
}

void TMailMainForm::BuildTrayIcon()
{
    // Registers this frame as the program's window, the one the tray's Restore brings back.
    ApplicationWindow::Instance().SetWindow(this);
    TrayIcon1 = new TTrayIcon(this);
    TrayIcon1->setObjectName("TrayIcon1");
    TrayIcon1->SetHint(" Zelvik Mail 32 ");
    // A standard network icon stands in when the window has no icon.
    TrayIcon1->SetIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_DriveNetIcon) : windowIcon());
    auto* menu = new QMenu(this);
    menu->setObjectName("TrayMenu");
    const TMenuItem sep{nullptr, nullptr, nullptr, nullptr, {}};
    AddMenuItems(menu, this,
                 {{"About2", "About...", nullptr, nullptr, [this] { ShowAboutDialog(this); }},
                  sep,
                  {"Restore1", "Restore", nullptr, nullptr, [] { ApplicationWindow::Instance().Restore(); }},
                  sep,
                  {"CheckMail1", "Check Mail", nullptr, nullptr, [this] { CheckMail2Click(); }},
                  sep,
                  {"ExitZelvikMail1", "Exit Zelvik Mail", nullptr, nullptr, [this] { close(); }}},
                 &items_);
    menusByName_["TrayMenu"] = menu;
    TrayIcon1->PopupMenu = menu;
    TrayIcon1->OnDblClick = [](QObject*) { ApplicationWindow::Instance().Restore(); };
    // MainWindowVisible follows the tray icon's minimise and restore.
    TrayIcon1->OnMinimize = [this](QObject*) { MainWindowVisible = false; };
    TrayIcon1->OnRestore = [this](QObject*) { MainWindowVisible = true; };
}

void TMailMainForm::ShowHint(const QString& hint) { statusPanel_->setText(hint); }

bool TMailMainForm::event(QEvent* e)
{
    // Every hint of a menu item or control ends up in the status panel.
    if (e->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(e)->tip());
        // Returning true also keeps QMainWindow from handling the tip, which would show it as a
        // passing message in its own status bar.
        return true;
    }
    return QMainWindow::event(e);
}

void TMailMainForm::SetStatusText(const QString& text) { panel2_->setText(text); }
QString TMailMainForm::StatusText() const { return panel2_->text(); }

QToolButton* TMailMainForm::Button(const std::string& name) const
{
    const auto it = buttons_.find(name);
    // These lookups give null for an unknown name, unlike the at() calls in FormActivate, which
    // throw.
    return it == buttons_.end() ? nullptr : it->second;
}

QAction* TMailMainForm::MenuItem(const std::string& name) const
{
    const auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

QMenu* TMailMainForm::Menu(const std::string& name) const
{
    const auto it = menusByName_.find(name);
    return it == menusByName_.end() ? nullptr : it->second;
}

QMdiSubWindow* TMailMainForm::AddChild(TChildForm* child)
{
    // The frame takes the size the window was designed with, not its size hint.
    const QSize designed = child->testAttribute(Qt::WA_Resized) ? child->size() : QSize();
    QMdiSubWindow* sub = mdi_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    if (designed.isValid()) {
        const int border = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
        const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
        // The title bar takes the place of the top border, so one border height is added at the
        // bottom and two border widths across. For example, the manager's 540×294 with a border of
        // 4 and a title of 22 gives a frame of 548×320.
        sub->resize(designed.width() + 2 * border, designed.height() + title + border);
    }
    // The position is worked out after the resize, since whether the window fits depends on its
    // new size.
    sub->move(DefaultChildPosition(sub));
    // Every frame's own menu bound Ctrl+F4 to its Close: with two frames the
    // key was ambiguous and closed none. The Window menu's Close takes it.
    if (QMenu* own = sub->systemMenu())
        for (QAction* a : own->actions()) {
            QList<QKeySequence> keys = a->shortcuts();
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_F4)) > 0)
                a->setShortcuts(keys);
        }
    // Both filters are parented to the frame, so each is deleted with it.
    sub->installEventFilter(new KeepInsideOnShow(mdi_->viewport(), sub));
    sub->installEventFilter(new ActivateFrontOnClose(mdi_, sub));
    // A child's own Activated signal also re-runs the button rules, with that child as the form.
    connect(child, &TChildForm::Activated, this, [this](TChildForm* f) { FormActivate(f); });
    return sub;
}

QPoint TMailMainForm::DefaultChildPosition(QMdiSubWindow* sub) const
{
    // The window system's default: a title bar's height down and right of the
    // newest child, back at the top left when the window would not fit there.
    const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) +
                     sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    QPoint at(0, 0);
    const auto subs = mdi_->subWindowList(QMdiArea::CreationOrder);
    // Only the newest other frame that is visible and neither an icon nor maximised counts. For
    // example, with that frame at (60,60) and a step of 30, the new one goes to (90,90). If it
    // would then pass the right or bottom edge, it goes to (0,0).
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (*it != sub && (*it)->isVisible() && !(*it)->isMinimized() && !(*it)->isMaximized()) {
            at = (*it)->pos() + QPoint(step, step);
            break;
        }
    }
    const QSize area = mdi_->viewport()->size();
    if (at.x() + sub->width() > area.width() || at.y() + sub->height() > area.height())
        at = QPoint(0, 0);
    return at;
}

TChildForm* TMailMainForm::ActiveChild() const
{
    // currentSubWindow gives the last active frame even while focus is outside the area, on the
    // toolbar say, so routed commands still find their target.
    QMdiSubWindow* sub = mdi_->currentSubWindow();
    return sub ? qobject_cast<TChildForm*>(sub->widget()) : nullptr;
}

std::vector<TChildForm*> TMailMainForm::Children() const
{
    std::vector<TChildForm*> out;
    const auto subs = mdi_->subWindowList(QMdiArea::StackingOrder);
    // Frames whose widget is not a TChildForm are skipped.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) // topmost first
        if (auto* c = qobject_cast<TChildForm*>((*it)->widget()))
            out.push_back(c);
    return out;
}

void TMailMainForm::FormActivate(TChildForm* form)
{
    try {
        TChildForm* active = ActiveChild();
        // A kind counts when either the form just activated or the area's current child has it, so
        // during a switch the buttons of both stay usable. For example, a compose window activated
        // while a view window is still current turns on Save and also Delete.
        const auto is = [&](std::initializer_list<TChildKind> kinds) {
            for (TChildKind k : kinds)
                if ((form && form->Kind() == k) || (active && active->Kind() == k))
                    return true;
            return false;
        };
        using K = TChildKind;
        const bool view = is({K::ViewWindow}), mailbox = is({K::MailboxWindow}), compose = is({K::ComposeWindow});
        // at() throws for a name not in the maps, and the catch below takes that as well as
        // anything else.
        buttons_.at("DeleteBtn")->setEnabled(mailbox || view);
        buttons_.at("FileBtn")->setEnabled(mailbox);
        buttons_.at("SaveBtn")->setEnabled(compose || view);
        items_.at("Save1")->setEnabled(compose || view);
        buttons_.at("PrintBtn")->setEnabled(view || mailbox);
        items_.at("Print1")->setEnabled(view || mailbox);
        buttons_.at("PreviousBtn")->setEnabled(view);
        buttons_.at("NextBtn")->setEnabled(view);
        buttons_.at("ReplyButton")->setEnabled(view || mailbox);
        items_.at("Mergefromfile1")->setEnabled(compose);
    } catch (...) {
        // The rule never stops the window that asked.
    }
}

void TMailMainForm::CurrentChildChanged(QMdiSubWindow* sub)
{
    // A null frame, when no child is active, brings back the main window's own menus.
    auto* child = sub ? qobject_cast<TChildForm*>(sub->widget()) : nullptr;
    MergeMenus(child);
    FormActivate(child);
}

void TMailMainForm::MergeMenus(TChildForm* child)
{
    // A child's menu takes the place of the main window's menus of its group.
    std::vector<TChildForm::MergedMenu> childMenus;
    // A child's menus replace the main menu of the same group. For example, a child with menus of
    // groups 1 and 4 gives File, child 1, Mail, Mailbox, child 4, Setup, Window, Help, while a
    // child menu of group 0 would replace File.
    if (child)
        childMenus = child->MergedMenus();
    const auto childHas = [&](int group) {
        return std::any_of(childMenus.begin(), childMenus.end(),
                           [&](const TChildForm::MergedMenu& m) { return m.GroupIndex == group; });
    };
    std::vector<std::pair<int, QMenu*>> bar;
    for (const auto& m : menus_)
        if (!m.Placeholder && !childHas(m.GroupIndex))
            bar.emplace_back(m.GroupIndex, m.Menu);
    for (const auto& m : childMenus)
        bar.emplace_back(m.GroupIndex, m.Menu);
    // Equal groups remain only among the child's own menus, and stable_sort keeps those in the
    // child's order.
    std::stable_sort(bar.begin(), bar.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    menuBar()->clear();
    for (const auto& [group, m] : bar) {
        menuBar()->addMenu(m);
        // Help stays usable while a run has the menus off, and menus put in later follow
        // runMenusOff_.
        if (m != Menu("Help1"))
            m->menuAction()->setEnabled(!runMenusOff_);
    }
}

void TMailMainForm::EnableRunMenus(bool on)
{
    // Remembered for MergeMenus. The loops below cover both the main menus and whatever is in the
    // bar now, including a child's merged menus.
    runMenusOff_ = !on;
    for (const auto& m : menus_)
        if (m.Menu != Menu("Help1"))
            m.Menu->menuAction()->setEnabled(on);
    for (QAction* a : menuBar()->actions())
        if (a->menu() != Menu("Help1"))
            a->setEnabled(on);
}

// True means an active child exists, which is why the routed commands below dereference
// ActiveChild without a check.
bool TMailMainForm::RoutedAllowed() const { return !ClientContext::Busy() && ActiveChild(); }

void TMailMainForm::DeleteBtnClick()
{
    if (!RoutedAllowed())
        return;
    // The wait cursor stays up for the whole of the child's delete.
    WaitCursor wait;
    TChildForm* a = ActiveChild();
    if (a->Kind() == TChildKind::MailboxWindow || a->Kind() == TChildKind::ViewWindow)
        a->DeleteCommand();
}

void TMailMainForm::FileBtnClick()
{
    if (!RoutedAllowed())
        return;
    TChildForm* a = ActiveChild();
    if (a->Kind() == TChildKind::MailboxWindow || a->Kind() == TChildKind::ViewWindow)
        a->MoveCommand();
}

void TMailMainForm::SaveBtnClick()
{
    if (!RoutedAllowed())
        return;
    TChildForm* a = ActiveChild();
    if (a->Kind() == TChildKind::ViewWindow || a->Kind() == TChildKind::ComposeWindow)
        a->SaveCommand();
}

void TMailMainForm::NewBtnClick()
{
    // A new message needs no active child, only a program that is not busy.
    if (!ClientContext::Busy())
        OpenComposeWindow({});
}

void TMailMainForm::OpenComposeWindow(const std::string& to)
{
    // An empty address leaves the To field empty.
    if (TNewMessageForm* compose = NewComposeWindow())
        compose->ToEdt->setText(QString::fromStdString(to));
}

TNewMessageForm* TMailMainForm::NewComposeWindow()
{
    WaitCursor wait;
    // A window that cannot be made is not opened; nothing is said.
    try {
        // The result is null when no frame is made or its widget is not a compose window; the new
        // window is shown and made active only after that check.
        QMdiSubWindow* sub = AddNewChild(TChildKind::ComposeWindow, 0);
        auto* compose = sub ? qobject_cast<TNewMessageForm*>(sub->widget()) : nullptr;
        if (!compose)
            return nullptr;
        sub->show();
        mdi_->setActiveSubWindow(sub);
        return compose;
    } catch (...) {
    }
    return nullptr;
}

void TMailMainForm::CommandLineCompose(const std::string& argument)
{
    // Only an argument containing '@', and only when the setup dialogs were not shown, opens a
    // compose window, with the To field taken from LinkAddress.
    if (argument.find('@') != std::string::npos && !SetupDialogsShown)
        OpenComposeWindow(ComposeRecipients::LinkAddress(argument));
}

void TMailMainForm::Mergefromfile1Click()
{
    TChildForm* a = ActiveChild();
    if (a && a->Kind() == TChildKind::ComposeWindow)
        a->MergeFromFileCommand();
}

void TMailMainForm::PrintBtnClick()
{
    if (!RoutedAllowed())
        return;
    TChildForm* a = ActiveChild();
    if (a->Kind() == TChildKind::MailboxWindow || a->Kind() == TChildKind::ViewWindow)
        a->PrintCommand();
}

void TMailMainForm::PreviousBtnClick()
{
    if (RoutedAllowed() && ActiveChild()->Kind() == TChildKind::ViewWindow)
        ActiveChild()->PreviousCommand();
}

void TMailMainForm::NextBtnClick()
{
    if (RoutedAllowed() && ActiveChild()->Kind() == TChildKind::ViewWindow)
        ActiveChild()->NextCommand();
}

namespace {
// Expects a child that exists, which RoutedAllowed ensures for each caller here.
bool ReadsMail(TChildForm* a) { return a->Kind() == TChildKind::MailboxWindow || a->Kind() == TChildKind::ViewWindow; }
} // namespace

void TMailMainForm::Reply1Click()
{
    if (RoutedAllowed() && ReadsMail(ActiveChild()))
        ActiveChild()->ReplyCommand();
}

void TMailMainForm::ForwardBtnClick()
{
    if (RoutedAllowed() && ReadsMail(ActiveChild()))
        ActiveChild()->ForwardCommand();
}

void TMailMainForm::RedirectBtnClick()
{
    if (RoutedAllowed() && ReadsMail(ActiveChild()))
        ActiveChild()->RedirectCommand();
}

void TMailMainForm::CloseAll1Click()
{
    const auto subs = mdi_->subWindowList(QMdiArea::CreationOrder);
    // Newest first, each through its frame, which deletes itself on close.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        (*it)->close();
}

void TMailMainForm::Close1Click()
{
    // Does nothing when no child is current.
    if (QMdiSubWindow* sub = mdi_->currentSubWindow())
        sub->close();
}

void TMailMainForm::Zelvikwebsite1Click() { OpenURLInBrowser(ZVK_WEB_SITE); }
void TMailMainForm::FrequentlyAskeQuestionsFAQ1Click() { OpenURLInBrowser(ZVK_FAQ_PAGE); }

void TMailMainForm::Setup1Click() { RunSetupDialog(this); }
void TMailMainForm::Options1Click()
{
    // Once the options dialog applies, MinutesLeft is set again from the auto-check minutes in the
    // settings.
    RunOptionsDialog(this, [this] { MinutesLeft = Settings.Options.AutoCheckMinutes; });
}
void TMailMainForm::AdvancedOptions1Click()
{
    // The tray icon is turned on or off by the value the advanced options give.
    RunAdvancedOptionsDialog(this, [this](bool on) { TrayIcon1->SetActive(on); });
}
void TMailMainForm::Signature1Click() { RunSignatureDialog(this); }
void TMailMainForm::MultiPOP3setup1Click() { RunMultiPOPSetupDialog(this); }

void TMailMainForm::ActivateAtOwnSize(QMdiSubWindow* sub)
{
    // Its controls keep their places at its own size, so it is not maximised;
    // the area would otherwise maximise it in the place of a maximised window,
    // and un-maximising it then un-maximised that one too.
    const bool before = mdi_->testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    // The option is turned on only for this activation and then set back to what it was.
    mdi_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    sub->raise();
    mdi_->setActiveSubWindow(sub);
    mdi_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, before);
    // A frame already maximised is brought back to its own size as well.
    if (sub->isMaximized())
        sub->showNormal();
}

void TMailMainForm::AddressBook1Click()
{
    if (ClientContext::Busy())
        return;
    const auto children = Children();
    // An address book already open makes the command a toggle: if it is the active child it
    // closes, otherwise it is restored and brought to the front at its own size.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->Kind() != TChildKind::AddressBook)
            continue;
        auto* frame = qobject_cast<QMdiSubWindow*>((*it)->parentWidget());
        TChildForm* active = ActiveChild();
        if (active && active->Kind() == TChildKind::AddressBook) {
            frame->close();
            return;
        }
        frame->showNormal();
        ActivateAtOwnSize(frame);
        return;
    }
    // A window that cannot be made is not opened; nothing is said.
    const bool before = mdi_->testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    mdi_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    const auto restore = qScopeGuard([&] { mdi_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, before); });
    try {
        if (QMdiSubWindow* sub = AddNewChild(TChildKind::AddressBook, 0)) {
            // The frame gets no maximise button, so the window keeps its own size.
            sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
            sub->show();
            ActivateAtOwnSize(sub);
        }
    } catch (const std::exception&) {
    }
}

void TMailMainForm::CloseAddressBookWindows()
{
    // Each address-book window closes through its own CloseWindow.
    const auto children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->Kind() == TChildKind::AddressBook)
            (*it)->CloseWindow();
}

void TMailMainForm::Fonts1Click()
{
    // From the last child to the first.
    auto children = Children();
    // Children gives the topmost first, so the dialog gets them from the bottom of the stack up.
    std::reverse(children.begin(), children.end());
    RunFontsDialog(this, children);
}

void TMailMainForm::Manager1Click() { ShowMailBoxManager(TManagerCommand::Manager); }
void TMailMainForm::MailBoxManClick() { ShowMailBoxManager(TManagerCommand::ToolButton); }
void TMailMainForm::SelectMailBox1Click() { ShowMailBoxManager(TManagerCommand::Select); }

void TMailMainForm::ShowMailBoxManager(TManagerCommand command)
{
    TMailBoxManager* manager = nullptr;
    const auto children = Children();
    // Any manager already open is reused rather than a second one made.
    for (auto it = children.rbegin(); it != children.rend() && !manager; ++it)
        manager = qobject_cast<TMailBoxManager*>(*it);
    if (!manager) {
        QMdiSubWindow* sub = nullptr;
        try {
            sub = AddNewChild(TChildKind::MailboxManager, 0);
        } catch (const std::exception&) {
            // A manager that cannot be made is not opened; the commands stay usable.
        }
        if (!sub)
            return;
        sub->show();
        mdi_->setActiveSubWindow(sub);
        if (auto* made = qobject_cast<TMailBoxManager*>(sub->widget()))
            made->ShowBy(command, true);
        return;
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(manager->parentWidget());
    if (!sub)
        return;
    const bool minimized = sub->isMinimized();
    sub->show();
    // A minimised manager is only restored and keeps its size; ShowBy is not called for it.
    if (minimized)
        sub->showNormal();
    sub->raise();
    mdi_->setActiveSubWindow(sub);
    if (!minimized)
        manager->ShowBy(command, false);
    // Its designed size may reach past the area from where a tiling put it.
    KeepInside(mdi_->viewport(), sub);
}

void TMailMainForm::MailboxRemoved(int n)
{
    // From the last to the first: closing one changes the list of the others.
    auto children = Children();
    // Each child that reports the removed mailbox as its own closes.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->MailboxRemoved(n))
            (*it)->CloseWindow();
}
