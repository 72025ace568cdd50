// The mailbox manager in a running main window on a real program folder.
#include "client/TMailBoxManager.h"
#include "client/TMailMainForm.h"
#include "client/TMailboxForm.h"
#include "client/TViewMailForm.h"
#include "client/WindowFactories.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "store/views/NMailboxViewer.h"
#include "store/views/TMBCustomListBox.h"
#include "support/ClientTestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QAction>
#include <deque>

namespace {

// Fixture that writes the mailbox list into the settings and then shows a main window on the
// program folder.
class MailBoxManagerTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        // Message boxes are answered from the answers list in turn, which the delete test fills
        // before each click that asks.
        AnswerMessagesInTurn();
        // Every modal dialog returns 1 without running a loop.
        ModalRunner::SetHook([](QDialog*) { return 1; });
        SeedUser();
        RegisterClientWindows();
    }

    // A main window with the given user mailboxes after the four standard ones.
    void Start(const std::vector<std::pair<std::string, std::string>>& user = {}, bool managerOpen = false)
    {
        {
            // The writes sit in their own block so that the registry object is destroyed before
            // the main window reads the same key.
            TWinRegistry reg(BuildSettingsKey());
            reg.WriteString("Mailboxes", "m0", "Messages Received");
            reg.WriteString("Mailboxes", "m1", "Messages Sent");
            reg.WriteString("Mailboxes", "m2", "Trash Can");
            reg.WriteString("Mailboxes", "m3", "Pending Messages");
            for (const auto& [stem, title] : user)
                reg.WriteString("Mailboxes", stem, title);
            // LastMailbox is the index of the last entry counting m0 as 0: 3 with no user
            // mailboxes, 6 with three.
            reg.WriteInteger("Mailbox", "LastMailbox", 3 + int(user.size()));
            // When true, the manager is open at start-up; the tile test starts that way.
            reg.WriteBool("MailBox", "MailBoxManagerOpen", managerOpen);
        }
        ShowMainWindow();
    }

    // The main window's children of class T, topmost first.
    template <class T>
    std::vector<T*> ChildrenOf() const
    {
        std::vector<T*> out;
        for (TChildForm* c : window->Children())
            if (auto* t = qobject_cast<T*>(c))
                out.push_back(t);
        return out;
    }
    std::vector<TMailBoxManager*> Managers() const { return ChildrenOf<TMailBoxManager>(); }
    std::vector<TMailboxForm*> MailboxWindows() const { return ChildrenOf<TMailboxForm>(); }
    // Runs the "Manager..." command and returns the active child if it is the manager, otherwise
    // null.
    TMailBoxManager* Manager()
    {
        window->Manager1Click();
        return qobject_cast<TMailBoxManager*>(window->ActiveChild());
    }
    static QStringList Rows(const TMailBoxManager* m)
    {
        QStringList rows;
        for (int r = 0; r < m->MbxList->count(); ++r)
            rows << m->MbxList->item(r)->text();
        return rows;
    }
    // Appends a read ('V') message with a Subject header, a blank line and a body to mailbox n.
    void Append(int n, const std::string& subject)
    {
        TNMailBox& box = *window->Mailbox;
        box.SetCurrentMailBoxNumber(n);
        box.Msg_Text = {"Subject: " + subject, "", "body"};
        box.Msg_Subject = subject;
        box.Msg_Flag = 'V';
        box.AppendMessage();
    }
    // Subjects of mailbox n, message 1 first. As a side effect, n becomes the store's current
    // mailbox.
    std::vector<std::string> Subjects(int n)
    {
        TNMailBox& box = *window->Mailbox;
        box.SetCurrentMailBoxNumber(n);
        std::vector<std::string> out;
        for (int m = 1; m <= box.CurrentMailBoxMessages(); ++m) {
            box.SetMsg_Number(m);
            out.push_back(box.Msg_Subject);
        }
        return out;
    }
    static void SelectFirst(TMailboxForm* w)
    {
        // Both the selection model and the viewer's own item index are set to row 0.
        auto* list = w->Viewer->List();
        list->selectionModel()->clear();
        list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
        w->Viewer->SetItemIndex(0);
    }
    // Opens the message of the first row of w in a view window.
    TViewMailForm* ViewFirst(TMailboxForm* w)
    {
        SelectFirst(w);
        w->Viewer->OpenSelectedMessages();
        return qobject_cast<TViewMailForm*>(window->ActiveChild());
    }
    static void Settle()
    {
        // A closed window's list closes its message windows as it goes.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

} // namespace

TEST_F(MailBoxManagerTest, AddThroughTheWindowListsAndSavesTheNewMailbox)
{
    Start();
    TMailBoxManager* m = Manager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), "Mailbox Manager");
    EXPECT_EQ(Rows(m), (QStringList{"Messages Received", "Messages Sent", "Trash Can", "Pending Messages"}));
    // Rows are 20 pixels high, which the drag test's points rely on.
    EXPECT_EQ(m->MbxList->visualItemRect(m->MbxList->item(1)).height(), 20);
    m->EditFilename->setFocus();
    QTest::keyClicks(m->EditFilename, "my box.1");
    // Blanks and dots are refused as they are typed; the letters and digits of "my box.1" remain.
    EXPECT_EQ(m->EditFilename->text(), "mybox1");
    // A paste keeps only what a stem may hold too.
    m->EditFilename->clear();
    QApplication::clipboard()->setText("wo rk/..");
    QTest::keySequence(m->EditFilename, QKeySequence::Paste);
    // The paste loses the blank, the slash and both dots.
    EXPECT_EQ(m->EditFilename->text(), "work");
    m->EditDescription->setText("Work");
    m->AddMailBox->click();
    EXPECT_EQ(Rows(m).last(), "Work");
    EXPECT_TRUE(Exists(ProgramDir() + "mailbox/work.mbx"));
    EXPECT_TRUE(Exists(ProgramDir() + "mailbox/work.idx"));
    TWinRegistry reg(BuildSettingsKey());
    EXPECT_EQ(reg.ReadString("Mailboxes", "work", ""), "Work");
    // LastMailbox goes from 3 to 4, the index of the new last entry.
    EXPECT_EQ(reg.ReadInteger("Mailbox", "LastMailbox", -1), 4);
    // A stem that differs only in case is refused and adds no row.
    m->EditFilename->setText("WORK");
    m->AddMailBox->click();
    EXPECT_EQ(MessageService::Messages().back().Text, "A file with the name WORK already exists");
    // Still five rows after the refusal.
    EXPECT_EQ(m->MbxList->count(), 5);
    // Retitled through the list.
    m->MbxList->setCurrentRow(4);
    // Choosing a row fills the description with its title.
    EXPECT_EQ(m->EditDescription->text(), "Work");
    m->EditDescription->setText("Office");
    m->ChangeMailBox->click();
    EXPECT_EQ(Rows(m).last(), "Office");
    EXPECT_EQ(reg.ReadString("Mailboxes", "work", ""), "Office");
    // Enter on a row opens its mailbox.
    QTest::keyClick(m->MbxList, Qt::Key_Return);
    auto* opened = qobject_cast<TMailboxForm*>(window->ActiveChild());
    ASSERT_NE(opened, nullptr);
    // Row 4, counting from 0, is mailbox 5; mailbox numbers count from 1.
    EXPECT_EQ(opened->MailboxNumber(), 5);
    EXPECT_EQ(opened->windowTitle(), "Office");
}

TEST_F(MailBoxManagerTest, DeleteClosesTheMailboxWindowsAndRenumbersTheLaterOnes)
{
    // a, b and c become mailboxes 5, 6 and 7.
    Start({{"a", "A"}, {"b", "B"}, {"c", "C"}});
    Append(5, "in a");
    Append(6, "in b");
    Append(7, "in c");
    window->OpenMailboxWindow(5);
    window->OpenMailboxWindow(6);
    window->OpenMailboxWindow(7);
    // The window active here is c's. b's window is taken again after reopening mailbox 6 brings it
    // forward.
    auto* ofB = qobject_cast<TMailboxForm*>(window->ActiveChild());
    ASSERT_NE(ofB, nullptr);
    window->OpenMailboxWindow(6);
    ofB = qobject_cast<TMailboxForm*>(window->ActiveChild());
    TViewMailForm* view = ViewFirst(ofB);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->ShownMailboxNumber, 6);
    window->OpenMailboxWindow(5);
    auto* ofA = qobject_cast<TMailboxForm*>(window->ActiveChild());
    // The width 77 lets the later check see whether a's closing window saved its widths under
    // number 5, which b takes over.
    ofA->Viewer->SetColumnWidth(1, 77);
    ASSERT_NE(ViewFirst(ofA), nullptr);

    TMailBoxManager* m = Manager();
    // Row 4 is A.
    m->MbxList->setCurrentRow(4);
    // No to the confirmation keeps the mailbox, so all seven rows stay.
    answers = {mrNo};
    m->DeleteMailBox->click();
    EXPECT_EQ(m->MbxList->count(), 7) << "No keeps it";
    answers = {mrYes};
    m->DeleteMailBox->click();
    // Closed windows and the view windows they take with them are deleted before the counting
    // below.
    Settle();
    EXPECT_EQ(Rows(m).last(), "C");
    EXPECT_FALSE(Exists(ProgramDir() + "mailbox/a.mbx"));
    EXPECT_FALSE(Exists(ProgramDir() + "mailbox/a.idx"));
    // One entry fewer: LastMailbox drops from 6 to 5.
    EXPECT_EQ(TWinRegistry(BuildSettingsKey()).ReadInteger("Mailbox", "LastMailbox", -1), 5);
    EXPECT_NE(TWinRegistry(BuildSettingsKey()).ReadInteger("Positions", "MessageViewerStatusWidth5", 0), 77)
        << "the closed window of a leaves b's column widths alone";
    std::vector<int> numbers;
    for (TMailboxForm* f : MailboxWindows())
        numbers.push_back(f->MailboxNumber());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{5, 6})) << "a's window closed, b and c moved up";
    const auto views = ChildrenOf<TViewMailForm>();
    ASSERT_EQ(views.size(), 1u) << "the view of a's message closed, b's stayed";
    // b's view now shows mailbox 5, renumbered from 6.
    EXPECT_EQ(views.front()->ShownMailboxNumber, 5);
    // The window of b still shows b, and acts on it.
    window->OpenMailboxWindow(5);
    auto* nowB = qobject_cast<TMailboxForm*>(window->ActiveChild());
    ASSERT_NE(nowB, nullptr);
    EXPECT_EQ(nowB->Viewer->SummaryAtRow(0)->Subject, "in b");
    SelectFirst(nowB);
    nowB->DeleteSelectedMessages();
    EXPECT_EQ(Subjects(5), std::vector<std::string>{});
    // c, now mailbox 6, keeps its own message.
    EXPECT_EQ(Subjects(6), std::vector<std::string>{"in c"});
    // Deleting from b's window put its message in the Trash Can, mailbox 3.
    EXPECT_EQ(Subjects(3), std::vector<std::string>{"in b"});
    // The standard mailboxes cannot go.
    m->MbxList->setCurrentRow(2);
    m->DeleteMailBox->click();
    EXPECT_EQ(MessageService::Messages().back().Text, "You cannot delete the primary mailboxes.");
    // The refusal leaves all six rows.
    EXPECT_EQ(m->MbxList->count(), 6);
}

TEST_F(MailBoxManagerTest, ADragOfTwoRowsOntoAManagerRowMovesBoth)
{
    // work becomes mailbox 5.
    Start({{"work", "Work"}});
    for (const char* s : {"s1", "s2", "s3"})
        Append(1, s);
    window->OpenMailboxWindow(1);
    auto* source = qobject_cast<TMailboxForm*>(window->ActiveChild());
    ASSERT_NE(source, nullptr);
    TMailBoxManager* m = Manager();
    // 200 pixels holds the five 20-pixel rows (100 pixels) with room below them for the point at y
    // 190.
    m->MbxList->resize(300, 200);
    m->EditDescription->setText("typed");
    // Over the third row (20 pixels a row), then the fifth: each becomes the selected one.
    m->MbxListDragOver(QPoint(10, 2 * 20 + 5));
    EXPECT_EQ(m->MbxList->currentRow(), 2);
    m->MbxListDragOver(QPoint(10, 4 * 20 + 5));
    EXPECT_EQ(m->MbxList->currentRow(), 4);
    EXPECT_EQ(m->EditDescription->text(), "typed") << "a drag is not a click";
    auto* list = source->Viewer->List();
    list->selectionModel()->clear();
    for (int r : {0, 2})
        list->selectionModel()->select(list->model()->index(r, 0), QItemSelectionModel::Select);
    source->Viewer->SetItemIndex(0);
    // The drag ends over the manager's list, on the row chosen last, Work.
    source->Viewer->ListEndDrag(m->MbxList->viewport());
    EXPECT_EQ(Subjects(1), std::vector<std::string>{"s2"});
    // The rows show the newest message first, so row 0 is s3 and row 2 is s1, and they arrive in
    // that order.
    EXPECT_EQ(Subjects(5), (std::vector<std::string>{"s3", "s1"})) << "in the order of the rows";
    // Below the last row no mailbox is chosen, and nothing moves.
    m->MbxListDragOver(QPoint(10, 190));
    EXPECT_EQ(m->MbxList->currentRow(), -1);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    source->Viewer->ListEndDrag(m->MbxList->viewport());
    EXPECT_EQ(Subjects(1), std::vector<std::string>{"s2"});
}

TEST_F(MailBoxManagerTest, TheThreeCommandsShowOneManagerAsTheirTableSays)
{
    Start();
    // The MDI frame that holds the manager.
    const auto frame = [](TMailBoxManager* m) { return qobject_cast<QMdiSubWindow*>(m->parentWidget()); };
    const struct {
        const char* name;
        void (TMailMainForm::*command)();
        bool panelWhenMade;
    } commands[] = {
        {"manager", &TMailMainForm::Manager1Click, true},
        {"tool-button", &TMailMainForm::MailBoxManClick, false},
        {"select", &TMailMainForm::SelectMailBox1Click, false},
    };
    for (const auto& c : commands) {
        // None open: made.
        (window.get()->*c.command)();
        ASSERT_EQ(Managers().size(), 1u) << c.name;
        TMailBoxManager* m = Managers().front();
        EXPECT_EQ(window->ActiveChild(), m) << c.name;
        EXPECT_EQ(m->Panel2->isVisible(), c.panelWhenMade) << c.name;
        // Minimized: restored, brought forward, the panel as it was.
        const bool panel = m->Panel2->isVisible();
        // The panel's state is noted first so the restore can be checked against it.
        frame(m)->showMinimized();
        (window.get()->*c.command)();
        EXPECT_FALSE(frame(m)->isMinimized()) << c.name;
        EXPECT_EQ(window->ActiveChild(), m) << c.name;
        EXPECT_EQ(m->Panel2->isVisible(), panel) << c.name;
        EXPECT_EQ(Managers().size(), 1u) << c.name;
        frame(m)->close();
        Settle();
        // After the close and the deferred deletes, no manager is left for the next row of the
        // table.
        ASSERT_TRUE(Managers().empty()) << c.name;
    }
    // Open otherwise: "Manager..." shows the panel at the designed size, the
    // tool button toggles it, "Select..." hides it.
    window->SelectMailBox1Click();
    TMailBoxManager* m = Managers().front();
    // The frame is shrunk so that "Manager..." has to bring back the designed size.
    frame(m)->resize(300, 200);
    window->Manager1Click();
    EXPECT_TRUE(m->Panel2->isVisible());
    EXPECT_EQ(m->size(), QSize(TMailBoxManager::kWidth, TMailBoxManager::kHeight));
    window->MailBoxManClick();
    EXPECT_FALSE(m->Panel2->isVisible());
    window->MailBoxManClick();
    EXPECT_TRUE(m->Panel2->isVisible());
    window->SelectMailBox1Click();
    EXPECT_FALSE(m->Panel2->isVisible());
    EXPECT_EQ(Managers().size(), 1u);
    // The menu items and the tool button are on.
    EXPECT_TRUE(window->MenuItem("Manager1")->isEnabled());
    EXPECT_TRUE(window->MenuItem("SelectMailBox1")->isEnabled());
    EXPECT_TRUE(window->Button("MailBoxMan")->isEnabled());
}

TEST_F(MailBoxManagerTest, TheManagerBroughtForwardOverAMaximisedWindowFillsTheArea)
{
    Start();
    // The viewport the maximised manager's frame is expected to fill.
    const QRect area = window->MdiArea()->viewport()->rect();
    for (void (TMailMainForm::*command)() : {&TMailMainForm::MailBoxManClick, &TMailMainForm::Manager1Click}) {
        // Select leaves the panel hidden, so the tool button's toggle shows it, just as
        // "Manager..." does.
        window->SelectMailBox1Click(); // the manager, at its own size
        TMailBoxManager* m = Managers().front();
        auto* frame = qobject_cast<QMdiSubWindow*>(m->parentWidget());
        ASSERT_FALSE(frame->isMaximized());
        // A mailbox window maximised in front of it.
        window->OpenMailboxWindow(1);
        // The mailbox window opened last is topmost, so it is first among the mailbox windows.
        qobject_cast<QMdiSubWindow*>(MailboxWindows().front()->parentWidget())->showMaximized();
        QApplication::processEvents();
        // The area maximises the window it brings forward in the place of the maximised one.
        (window.get()->*command)();
        // As the command leaves it: a window manager may draw it before the area lays it out again.
        EXPECT_TRUE(frame->isMaximized());
        EXPECT_EQ(frame->geometry(), area) << "not drawn at its designed size in the corner";
        QApplication::processEvents();
        EXPECT_EQ(window->ActiveChild(), m);
        EXPECT_EQ(frame->geometry(), area);
        EXPECT_TRUE(m->Panel2->isVisible());
        // Restored before closing; the next round asserts that its new manager starts unmaximised.
        frame->showNormal();
        frame->close();
        Settle();
    }
}

TEST_F(MailBoxManagerTest, TheManagerBehindAtExitComesBackBehindAndAClickBringsItToTheFront)
{
    Start();
    // Open windows are saved at exit only with this set.
    Settings.AdvOptions.SaveOpenWindows = true;
    window->Manager1Click();
    window->OpenMailboxWindow(1); // the mailbox window on top, the manager behind it
    ASSERT_TRUE(CloseMainWindow(*window));
    // The first main window is destroyed, so the second one starts only from what was saved.
    window.reset();
    ShowMainWindow();
    ASSERT_EQ(Managers().size(), 1u);
    TMailBoxManager* m = Managers().front();
    ASSERT_EQ(MailboxWindows().size(), 1u);
    // Children are listed topmost first, so the last one is at the bottom.
    EXPECT_EQ(window->Children().back(), m) << "sent to the back";
    EXPECT_EQ(window->ActiveChild(), MailboxWindows().front()) << "the window in front is the active one";
    EXPECT_EQ(Rows(m), (QStringList{"Messages Received", "Messages Sent", "Trash Can", "Pending Messages"}));

    // A click on the manager's list picks it, as on any window behind another.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The point (5, 5) lies in the first row of the list.
    QTest::mouseClick(m->MbxList->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(window->ActiveChild(), m);
    EXPECT_EQ(window->Children().front(), m) << "raised above the mailbox window";
}

TEST_F(MailBoxManagerTest, ManagerAfterTileKeepsTheWholeWindowInTheArea)
{
    // The manager starts open.
    Start({}, true);
    window->resize(900, 700);
    QApplication::processEvents();
    window->OpenMailboxWindow(1);
    window->OpenMailboxWindow(2);
    window->OpenMailboxWindow(3);
    // Tiling spreads the three mailbox windows, and the manager, over the area.
    window->MenuItem("Tile1")->trigger();
    QApplication::processEvents();
    window->Manager1Click();
    QApplication::processEvents();
    TMailBoxManager* m = Managers().front();
    // "Manager..." gives the manager back its designed size.
    EXPECT_EQ(m->size(), QSize(TMailBoxManager::kWidth, TMailBoxManager::kHeight));
    QWidget* area = window->MdiArea()->viewport();
    // Each button's rectangle is mapped into the area's coordinates and must lie wholly inside it.
    for (QPushButton* b : {m->BitBtn1, m->Cancel})
        EXPECT_TRUE(area->rect().contains(QRect(b->mapTo(area, QPoint(0, 0)), b->size())))
            << b->objectName().toStdString() << " out of view";
}

TEST_F(MailBoxManagerTest, TheManagerOpenAtExitIsReopenedAtStartUp)
{
    Start();
    Settings.AdvOptions.SaveOpenWindows = true;
    window->Manager1Click();
    window->OpenMailboxWindow(1);
    // The manager is brought back above the mailbox window, so the saved state records it as on
    // top.
    window->Manager1Click(); // the manager on top again
    ASSERT_TRUE(CloseMainWindow(*window));
    window.reset();
    {
        TWinRegistry reg(BuildSettingsKey());
        // The manager's position is saved under Positions, along with its open and on-top flags.
        EXPECT_NE(reg.ReadString("Positions", "MailBoxManager", ""), "");
        EXPECT_TRUE(reg.ReadBool("MailBox", "MailBoxManagerOpen", false));
        EXPECT_TRUE(reg.ReadBool("MailBox", "MailBoxManagerOnTop", false));
    }
    ShowMainWindow();
    ASSERT_EQ(Managers().size(), 1u);
    // Saved on top, so the manager comes back as the active window.
    EXPECT_EQ(window->ActiveChild(), Managers().front());
    EXPECT_FALSE(Managers().front()->Panel2->isVisible()) << "as the tool button opens it";
    EXPECT_EQ(MailboxWindows().size(), 1u);
}
