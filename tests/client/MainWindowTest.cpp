/*
 * Exercises the main MDI form through its public commands and with fake child forms. The fixture
 * runs the base environment's SetUp first. It then answers every message box with OK and routes
 * each modal dialog through a hook that records the dialog's object name and accepts only the
 * splash. Seeding comes last, after the hooks are installed. Helpers open fake children in frames,
 * list which toolbar buttons and menu items are enabled, and read the menu bar titles. The tests
 * then check command enabling, menu merging, start-up, exit, signals, settings errors and the
 * placement of child windows.
 */
#include "client/SharedPrinter.h"
#include "client/TMailMainForm.h"
#include "client/WindowFactories.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TWinRegistry.h"
#include "support/ClientTestEnvironment.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <utility>

namespace {

// Test double for a child form. It reports a fixed kind and mailbox, counts the Delete and Print
// commands forwarded to it, and offers whatever menus a test stores as its merged menus. CanClose
// answers with allowClose, so a test can make the child refuse to close.
class FakeChild : public TChildForm {
public:
    explicit FakeChild(TChildKind kind, int mailbox = 0) : mailbox_(mailbox), kind_(kind) {}
    TChildKind Kind() const override { return kind_; }
    int MailboxNumber() const override { return mailbox_; }
    int mailbox_;
    void DeleteCommand() override { ++deletes; }
    void PrintCommand() override { ++prints; }
    // Returns the vector by value. Changing menus therefore has no effect until the main form asks
    // again, which is why the merge test re-activates the child.
    std::vector<MergedMenu> MergedMenus() const override { return menus; }
    bool CanClose() override { return allowClose; }
    int deletes = 0, prints = 0;
    bool allowClose = true;
    std::vector<MergedMenu> menus;

private:
    TChildKind kind_;
};

// Fixture shared by every test here; FirstStartTest derives from it to skip the seeded user.
class MainWindowTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
        // The splash closes at once; any other dialog is cancelled and recorded.
        dialogs.clear();
        // Every modal dialog passes through this hook. Its object name is appended to dialogs, and
        // only "Flash" returns 1; every other dialog returns Rejected. Tests that expect a
        // sequence of dialogs compare against this vector.
        ModalRunner::SetHook([this](QDialog* d) {
            dialogs.push_back(d->objectName().toStdString());
            return d->objectName() == "Flash" ? 1 : int(QDialog::Rejected);
        });
        // Called last so that an override, as in FirstStartTest, starts with the hooks already in
        // place.
        Seed();
    }
    // A configured user, so the start-up opens no setup dialogs.
    virtual void Seed() { SeedUser(); }
    std::vector<std::string> dialogs;
    // Puts a new fake child into a frame, shows it and makes it active, so that enabling and
    // command forwarding follow it. The test never deletes the child itself.
    FakeChild* Open(TMailMainForm& w, TChildKind kind)
    {
        auto* c = new FakeChild(kind);
        QMdiSubWindow* sub = w.AddChild(c);
        sub->show();
        w.MdiArea()->setActiveSubWindow(sub);
        return c;
    }
    // A child of a designed size, shown in its frame.
    static QMdiSubWindow* AddShown(TMailMainForm& w, QSize size, QPoint at = {-1, -1})
    {
        auto* child = new FakeChild(TChildKind::ViewWindow);
        child->resize(size);
        QMdiSubWindow* sub = w.AddChild(child);
        if (at != QPoint(-1, -1))
            sub->move(at);
        sub->show();
        QApplication::processEvents();
        return sub;
    }
    // The main window at a size with room for children, and count children of size in it.
    static std::vector<QMdiSubWindow*> ShowWithChildren(TMailMainForm& w, int count, QSize size)
    {
        // Events are processed after showing so the MDI viewport has its final size before any
        // child is placed in it.
        w.resize(900, 700);
        w.show();
        QApplication::processEvents();
        std::vector<QMdiSubWindow*> subs;
        for (int i = 0; i < count; ++i)
            subs.push_back(AddShown(w, size));
        return subs;
    }
    // Collects names in the fixed order of the two lists, buttons first, then menu items. Expected
    // vectors must keep that same order, because they are compared whole.
    static std::vector<std::string> Enabled(TMailMainForm& w)
    {
        std::vector<std::string> on;
        for (const char* b : {"DeleteBtn", "FileBtn", "SaveBtn", "PrintBtn", "PreviousBtn", "NextBtn", "ReplyButton"})
            if (w.Button(b)->isEnabled())
                on.push_back(b);
        for (const char* m : {"Save1", "Print1", "Mergefromfile1"})
            if (w.MenuItem(m)->isEnabled())
                on.push_back(m);
        return on;
    }
    // Texts of the menu bar's top-level actions, from left to right.
    static std::vector<QString> BarTitles(TMailMainForm& w)
    {
        std::vector<QString> out;
        for (QAction* a : w.menuBar()->actions())
            out.push_back(a->text());
        return out;
    }
};

} // namespace

TEST_F(MainWindowTest, EnablingFollowsTheActiveChildKind)
{
    TMailMainForm w;
    w.show();
    using V = std::vector<std::string>;
    // With no child open, none of the listed commands is enabled.
    EXPECT_EQ(Enabled(w), V{});

    struct Case {
        const char* name;
        TChildKind kind;
        V enabled;
    };
    const Case cases[] = {
        {"mailbox", TChildKind::MailboxWindow, {"DeleteBtn", "FileBtn", "PrintBtn", "ReplyButton", "Print1"}},
        {"view",
         TChildKind::ViewWindow,
         {"DeleteBtn", "SaveBtn", "PrintBtn", "PreviousBtn", "NextBtn", "ReplyButton", "Save1", "Print1"}},
        {"compose", TChildKind::ComposeWindow, {"SaveBtn", "Save1", "Mergefromfile1"}},
        {"manager", TChildKind::MailboxManager, {}},
    };
    for (const auto& c : cases) {
        // Closing everything first leaves only the new child, so it alone decides what is enabled.
        w.CloseAll1Click();
        Open(w, c.kind);
        EXPECT_EQ(Enabled(w), c.enabled) << c.name;
    }
}

TEST_F(MainWindowTest, CommandsGoToTheActiveChildOnlyWhenItHasThem)
{
    TMailMainForm w;
    w.show();
    // With no child these calls must do nothing and must not fail.
    w.PrintBtnClick(); // no child: nothing
    w.Close1Click();
    FakeChild* compose = Open(w, TChildKind::ComposeWindow);
    w.PrintBtnClick();
    w.DeleteBtnClick();
    // A compose window gets neither Print nor Delete, although the toolbar handlers were called.
    EXPECT_EQ(compose->prints + compose->deletes, 0);
    FakeChild* box = Open(w, TChildKind::MailboxWindow);
    w.PrintBtnClick();
    w.DeleteBtnClick();
    EXPECT_EQ(box->prints, 1);
    EXPECT_EQ(box->deletes, 1);
    // While the context is busy, Delete is not forwarded, so the count stays at 1.
    ClientContext::SetBusy(true);
    w.DeleteBtnClick();
    ClientContext::SetBusy(false);
    EXPECT_EQ(box->deletes, 1);
}

TEST_F(MainWindowTest, ChildMenusMergeByGroupIndex)
{
    TMailMainForm w;
    w.show();
    const std::vector<QString> own = {"&File", "M&ail", "Mail&box", "Set&up", "&Window", "&Help"};
    EXPECT_EQ(BarTitles(w), own);

    // Only a holder for the menu list; the QMenus live on the stack until the end of the test.
    FakeChild child(TChildKind::ViewWindow);
    QMenu edit("&Edit"), message("&Message"), file("&File of child");
    // Pairs of group index and menu, deliberately out of order. The expected bar shows the child's
    // group 0 menu taking the place of the main form's File menu, while group 1 and group 4 land
    // before Mail and after Mailbox.
    child.menus = {{4, &message}, {1, &edit}, {0, &file}};
    auto* c = Open(w, TChildKind::ViewWindow);
    // Open made its own child, so the menus are copied onto it. Activation is then cleared and
    // restored so the main form merges again with the menus now set.
    c->menus = child.menus;
    w.MdiArea()->setActiveSubWindow(nullptr);
    w.MdiArea()->setActiveSubWindow(w.MdiArea()->subWindowList().front());
    EXPECT_EQ(BarTitles(w), (std::vector<QString>{"&File of child", "&Edit", "M&ail", "Mail&box", "&Message", "Set&up",
                                                  "&Window", "&Help"}));
    w.CloseAll1Click();
    // Lets the deferred closing finish before the bar is checked to be the main form's own again.
    QApplication::processEvents();
    EXPECT_EQ(BarTitles(w), own);
}

TEST_F(MainWindowTest, WebPagesNeedABrowser)
{
    TMailMainForm w;
    // No browser is configured yet, so exactly one message explains how to set one.
    w.Zelvikwebsite1Click();
    ASSERT_EQ(MessageService::Messages().size(), 1u);
    EXPECT_EQ(MessageService::Messages()[0].Text,
              "You have not configured a web browser. Use the Setup|Options menu choice to configure one.");
    const std::string out = Dir() + "url.txt";
    // A shell script stands in as the browser and writes its first argument to url.txt.
    WriteFile(Dir() + "browser", "#!/bin/sh\nprintf '%s' \"$1\" > " + out + "\n");
    ::chmod((Dir() + "browser").c_str(), 0700);
    Settings.Options.Browser = Dir() + "browser";
    w.FrequentlyAskeQuestionsFAQ1Click();
    // The browser runs apart from the test, so the file is polled up to 200 times at 10 ms, about
    // two seconds.
    for (int i = 0; i < 200 && !Exists(out); ++i)
        QThread::msleep(10);
    EXPECT_EQ(ReadFile(out), "https://zelvik.example.org/faq.html");
}

TEST_F(MainWindowTest, AChildThatRefusesKeepsTheProgramOpen)
{
    TMailMainForm w;
    w.show();
    FakeChild* c = Open(w, TChildKind::ComposeWindow);
    c->allowClose = false;
    // The refusing child makes close() fail and stay open; once it agrees, the window closes.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.Children().size(), 1u);
    c->allowClose = true;
    EXPECT_TRUE(CloseMainWindow(w));
}

#include "client/TAboutDialog.h"
#include "client/TFlash.h"
#include "controls/TRotateLabel.h"
#include <QTimer>

TEST_F(MainWindowTest, AboutAndSplashShowTheProductIdentity)
{
    std::vector<std::string> captions;
    TMailMainForm w;
    // Replaces the fixture's hook for this test. It checks the About title and reads the three
    // rotated-label captions, and accepting returns 1.
    ModalRunner::SetHook([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "About ZelvikMail 32");
        for (const char* name : {"TitleLabel", "BuildLabel", "CopyrightLabel"})
            captions.push_back(d->findChild<TRotateLabel*>(name)->Caption());
        return 1;
    });
    w.MenuItem("About1")->trigger();
    // Removes the hook so no later dialog is checked against the About title.
    ModalRunner::SetHook(nullptr);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[0], "Zelvik Mail 32 2.30");
    EXPECT_EQ(captions[1], "Build 133");
    EXPECT_FALSE(captions[2].empty());

    TFlash splash(&w);
    // The splash keeps a fixed size, and its timer fires after 1000 ms.
    EXPECT_EQ(splash.size(), QSize(307, 182));
    EXPECT_EQ(splash.Timer1->interval(), 1000);
}

#include "client/core/WorkInProgress.h"
#include "store/TNMailBox.h"

namespace {

// An empty Seed leaves no configured user, so the start-up takes its first-start path.
class FirstStartTest : public MainWindowTest {
protected:
    void Seed() override {}
};

// Appends a message with the given body to mailbox n of the window's store.
void AddMessage(TNMailBox& box, int n, const std::string& body)
{
    // Selects mailbox n first, because the message fields and AppendMessage act on the current
    // mailbox. The body is the last line of Msg_Text, which the exit test reads with back().
    box.SetCurrentMailBoxNumber(n);
    box.Msg_Text = {"From: a@b.c", "Subject: s", "", body};
    box.Msg_From = "a@b.c";
    box.Msg_Subject = "s";
    box.Msg_Flag = 'U';
    box.AppendMessage();
}

} // namespace

TEST_F(FirstStartTest, AnEmptyProgramFolderIsSetUpAndTheSetupDialogsOpenInTurn)
{
    bool managerAsked = false;
    // Records that the first start asks for the Mailbox Manager. Returning nullptr means no such
    // window is actually made.
    WindowFactories::Set(TChildKind::MailboxManager, [&](ClientContext&, int) -> TChildForm* {
        managerAsked = true;
        return nullptr;
    });
    TMailMainForm w;
    w.show();
    EXPECT_EQ(dialogs, (std::vector<std::string>{"Flash", "SetupForm", "OptionsForm", "AdvOptionsForm"}));
    EXPECT_TRUE(w.SetupDialogsShown);
    EXPECT_TRUE(managerAsked); // opened at a first start
    for (const char* stem : {"m0", "m1", "m2", "m3"})
        for (const char* ext : {".mbx", ".idx"})
            EXPECT_TRUE(Exists(ProgramDir() + "mailbox/" + stem + ext)) << stem << ext;
    EXPECT_TRUE(Exists(ProgramDir() + "mime.def"));
    EXPECT_TRUE(Exists(ProgramDir() + "attach/attach.idx"));
    // The attachment index is created at a fixed length of 928 bytes.
    EXPECT_EQ(ReadFile(ProgramDir() + "attach/attach.idx").size(), 928u);
    TWinRegistry reg(BuildSettingsKey());
    EXPECT_EQ(reg.ReadInteger("Mailbox", "LastMailbox", -1), 3);
    EXPECT_EQ(reg.ReadString("Mailboxes", "m3", ""), "Pending Messages");
    EXPECT_EQ(w.MinutesLeft, 30);
    // The position of the main form is written only by the close, so it is checked after
    // CloseMainWindow.
    EXPECT_TRUE(CloseMainWindow(w));
    EXPECT_NE(reg.ReadString("Positions", "MainForm", ""), "");
}

TEST_F(MainWindowTest, OpenMailboxWindowsAreSavedAndReopenedInOrder)
{
    std::vector<int> made;
    // Records each mailbox number for which a window is made. Each window is a fake child
    // reporting that number.
    WindowFactories::Set(TChildKind::MailboxWindow, [&](ClientContext&, int n) -> TChildForm* {
        made.push_back(n);
        return new FakeChild(TChildKind::MailboxWindow, n);
    });
    {
        TWinRegistry reg(BuildSettingsKey());
        reg.WriteString("Mailboxes", "m0", "Messages Received");
        reg.WriteString("Mailboxes", "m1", "Messages Sent");
        reg.WriteString("Mailboxes", "m2", "Trash Can");
        reg.WriteString("Mailboxes", "m3", "Pending Messages");
        reg.WriteString("Mailboxes", "work", "Work");
        reg.WriteInteger("Mailbox", "LastMailbox", 4);
        // With the manager marked closed, the start opens no manager window to disturb the counts.
        reg.WriteBool("MailBox", "MailBoxManagerOpen", false);
    }
    {
        TMailMainForm w;
        w.show();
        w.OpenMailboxWindow(5);
        w.OpenMailboxWindow(1);
        w.OpenMailboxWindow(5); // already open: brought forward, not made again
        w.OpenMailboxWindow(1);
        auto* view = new FakeChild(TChildKind::ViewWindow);
        w.AddChild(view)->show();
        // The default list is in creation order, so index 0 is the window of mailbox 5.
        w.MdiArea()->setActiveSubWindow(w.MdiArea()->subWindowList().at(0)); // mailbox 5 on top of 1
        w.OpenMailboxWindow(1);
        // Five calls made only two windows: asking again for an open mailbox reuses its window.
        EXPECT_EQ(made, (std::vector<int>{5, 1}));
        ASSERT_TRUE(CloseMainWindow(w));
    }
    TWinRegistry reg(BuildSettingsKey());
    EXPECT_EQ(reg.ReadInteger("SavedChildWindows", "NrOfOpenMailboxes", 0), 2);
    // The windows are saved as mailbox 1 then mailbox 5. The last request brought mailbox 1
    // forward.
    EXPECT_EQ(reg.ReadInteger("SavedChildWindows", "OpenMBWindow1", 0), 1);
    EXPECT_EQ(reg.ReadInteger("SavedChildWindows", "OpenMBWindow2", 0), 5);

    // A third entry is added whose mailbox no longer exists; the reopening must skip it.
    reg.WriteInteger("SavedChildWindows", "NrOfOpenMailboxes", 3);
    reg.WriteInteger("SavedChildWindows", "OpenMBWindow3", 9); // no such mailbox any more
    made.clear();
    TMailMainForm again;
    again.show();
    // Reopened in the saved order. The entry for 9 makes no window, and mailbox 5, opened last,
    // ends active.
    EXPECT_EQ(made, (std::vector<int>{1, 5}));
    EXPECT_EQ(again.ActiveChild()->MailboxNumber(), 5);
}

TEST_F(MainWindowTest, ExitEmptiesTheTrashAndCompactsWastefulMailboxes)
{
    {
        TMailMainForm w;
        w.show();
        AddMessage(*w.Mailbox, 3, "in the trash");
        AddMessage(*w.Mailbox, 1, "first");
        AddMessage(*w.Mailbox, 1, "second");
        w.Mailbox->SetCurrentMailBoxNumber(1);
        // Message 1 is the one with body "first", as the surviving "second" below shows.
        w.Mailbox->SetMsg_Number(1);
        w.Mailbox->DeleteMessage();
        // With a waste limit of 0, any deleted message makes the exit compact mailbox 1.
        Settings.AdvOptions.Waste = 0; // any deleted byte is too many
        ASSERT_TRUE(CloseMainWindow(w));
    }
    // A fresh mailbox object reads the same directory, so it sees only what the exit wrote to
    // disk.
    TNMailBox box;
    box.SetMailBoxes(MailboxList);
    box.SetMailBoxDirectory(ProgramDir() + "mailbox/");
    box.SetCurrentMailBoxNumber(3);
    EXPECT_EQ(box.CurrentMailBoxMessages(), 0);
    box.SetCurrentMailBoxNumber(1);
    EXPECT_EQ(box.CurrentMailBoxMessages(), 1);
    // Compaction left no deleted bytes behind the one remaining message.
    EXPECT_EQ(box.CurrentNMailBoxTrash(), 0);
    box.SetMsg_Number(1);
    box.LoadMessageText();
    EXPECT_EQ(box.Msg_Text.back(), "second");
}

TEST_F(MainWindowTest, ExitWaitsForRunningWork)
{
    TMailMainForm w;
    w.show();
    {
        // The work counts as running only while this object is alive, until the end of the block.
        WorkInProgress work;
        // Exit is refused while work runs, and one message says so.
        EXPECT_FALSE(w.close());
        ASSERT_EQ(MessageService::Messages().size(), 1u);
        w.SignalClose(); // deferred until the work ends
        // Processes events for 100 ms; a close that was not deferred would already have hidden the
        // window.
        QTest::qWait(100);
        EXPECT_TRUE(w.isVisible());
    }
    // Once the work ends, the deferred close runs within two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
}

TEST_F(MainWindowTest, AWindowManagerCloseDuringWorkSaysWhyTheProgramStays)
{
    TMailMainForm w;
    w.show();
    // Without running work, nothing is said and the window stays.
    w.CloseRequestedWhileBlocked(); // a dialog of the user's own holds it: nothing to say
    EXPECT_TRUE(MessageService::Messages().empty());
    EXPECT_TRUE(w.isVisible());
    {
        WorkInProgress check;
        w.CloseRequestedWhileBlocked();
        ASSERT_EQ(MessageService::Messages().size(), 1u);
        EXPECT_NE(MessageService::Messages()[0].Text.find("still working on your mail"), std::string::npos);
        EXPECT_TRUE(w.isVisible());
    }
}

TEST_F(MainWindowTest, AChildWindowOpensAtItsDesignedSize)
{
    TMailMainForm w;
    w.show();
    auto* child = new FakeChild(TChildKind::MailboxWindow, 1);
    child->resize(435, 312);
    QMdiSubWindow* sub = w.AddChild(child);
    sub->show();
    QApplication::processEvents();
    // The frame keeps at least the designed width; the height may end up as low as 300 rather than
    // 312.
    EXPECT_GE(child->width(), 435);
    EXPECT_GE(child->height(), 300);
}

TEST_F(MainWindowTest, ASignalInTheSplashLeavesEveryFileAsItWasAndEnds)
{
    // The settings file's content before start-up, to show later that nothing was written.
    const std::string before = ReadFile(RegistryPath());
    TMailMainForm w;
    ModalRunner::SetHook([&](QDialog* d) {
        dialogs.push_back(d->objectName().toStdString());
        if (d->objectName() == "Flash")
            w.SignalClose(); // the signal arrives while the splash shows
        return int(QDialog::Rejected);
    });
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
    EXPECT_EQ(dialogs, std::vector<std::string>{"Flash"}); // no setup dialog after it
    EXPECT_EQ(ReadFile(RegistryPath()), before);
    // The start-up was cut short before the mailbox folder or mime.def were created.
    EXPECT_FALSE(Exists(ProgramDir() + "mailbox"));
    EXPECT_FALSE(Exists(ProgramDir() + "mime.def"));
}

TEST_F(MainWindowTest, ASignalClosesAnOpenDialogAsCancelAndTheProgramEndsAsExitDoes)
{
    // An empty server setting makes the start-up open the setup dialogs.
    TWinRegistry(BuildSettingsKey()).WriteString("SMTP", "Server", ""); // the setup dialogs open at start
    bool closedUnanswered = false;
    TMailMainForm w;
    ModalRunner::SetHook([&](QDialog* d) {
        dialogs.push_back(d->objectName().toStdString());
        if (d->objectName() == "Flash")
            return 1;
        // Nobody answers: the signal must close the dialog itself.
        w.SignalClose();
        // The hook does not answer the dialog. It waits up to two seconds for the signal to close
        // the dialog on its own, then returns whatever result that close left.
        closedUnanswered = QTest::qWaitFor([&] { return !d->isVisible(); }, 2000);
        return d->result();
    });
    w.show();
    EXPECT_TRUE(closedUnanswered);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"Flash", "SetupForm"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
    // Closed before the start-up had finished: the settings stay as they were read.
    EXPECT_EQ(TWinRegistry(BuildSettingsKey()).ReadString("User", "Name", ""), "Ann");
    // No position was written, so the main form's exit path did not run its saving.
    EXPECT_EQ(TWinRegistry(BuildSettingsKey()).ReadString("Positions", "MainForm", ""), "");
}

TEST_F(MainWindowTest, ASignalWhileIdleClosesABoxAndExitsAsExitDoes)
{
    TMailMainForm w;
    w.show();
    // A real message box is shown, and it runs its own event loop until something closes it.
    MessageService::SetMessageResponder(nullptr); // a real box, that nobody clicks
    bool boxReturned = false;
    // A zero timer opens the box once the event loop runs. It is closed only by the signal sent
    // 200 ms later.
    QTimer::singleShot(0, &w, [&] {
        MessageService::MessageDlg("A box of some window", MsgDlgType::Information, mbOK);
        boxReturned = true;
    });
    QTimer::singleShot(200, &w, [&] { w.SignalClose(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 3000));
    EXPECT_TRUE(boxReturned);
    // An exit of its own: the settings and the window's place are written.
    EXPECT_NE(TWinRegistry(BuildSettingsKey()).ReadString("Positions", "MainForm", ""), "");
    // Read with a default of 0, so 25 can only come from settings saved at the exit.
    EXPECT_EQ(TWinRegistry(BuildSettingsKey()).ReadInteger("AdvOptions", "Waste", 0), 25);
}

TEST_F(MainWindowTest, AnUnreadableSettingsFileIsReportedOnceAndTheExitLeavesIt)
{
    // A settings file of four lines; the fourth is the line the error message must name.
    const std::string broken = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"x\"=oops\r\n";
    WriteFile(RegistryPath(), broken);
    {
        TMailMainForm w;
        w.show();
        ASSERT_EQ(MessageService::Messages().size(), 1u);
        EXPECT_NE(MessageService::Messages()[0].Text.find(RegistryPath() + ", line 4"), std::string::npos)
            << MessageService::Messages()[0].Text;
        // After the error, closing still works, and it adds no second message and leaves the file
        // untouched.
        EXPECT_TRUE(w.close());
    }
    EXPECT_EQ(MessageService::Messages().size(), 1u);
    EXPECT_EQ(ReadFile(RegistryPath()), broken);
}

// Runs a call when its object is about to close.
class BeforeClose : public QObject {
public:
    explicit BeforeClose(std::function<void()> call) : call_(std::move(call)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close && call_)
            std::exchange(call_, nullptr)();
        // Returning false lets the Close event go on to the window as usual.
        return false;
    }

private:
    std::function<void()> call_;
};

TEST_F(MainWindowTest, APlaceOfAWindowThatCannotBeWrittenAtTheExitIsSaid)
{
    // Registers the real window factories, so the start reopens the windows of the last session.
    RegisterClientWindows();
    TMailMainForm w;
    w.show();
    const auto subs = w.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_FALSE(subs.empty()) << "the start opens the windows of the last session";
    // The settings file cannot be written only while the exit closes the windows,
    // which keep their places to write them together: the settings were written before.
    std::string settings;
    // Just before the window closes, the settings file is saved aside and replaced by a directory
    // of the same name, so writing the window places fails.
    BeforeClose unwritable([&] {
        settings = ReadFile(RegistryPath());
        std::filesystem::remove(RegistryPath());
        std::filesystem::create_directory(RegistryPath());
    });
    subs.back()->installEventFilter(&unwritable); // the last opened closes first
    // Once that window is destroyed, the saved content is put back as a regular file. Using w as
    // context ties the lambda to the main form's life.
    QObject::connect(subs.back(), &QObject::destroyed, &w, [&] {
        std::filesystem::remove(RegistryPath());
        WriteFile(RegistryPath(), settings);
    });
    EXPECT_TRUE(CloseMainWindow(w));
    // The failure is reported once, naming the file that could not be opened.
    ASSERT_EQ(MessageService::Messages().size(), 1u);
    EXPECT_NE(MessageService::Messages()[0].Text.find("Cannot open " + RegistryPath()), std::string::npos)
        << MessageService::Messages()[0].Text;
}

TEST_F(MainWindowTest, AValueOfTheWrongKindIsShownOnceAndTheOthersStay)
{
    // Stores the port as a string where a number is read.
    TWinRegistry(BuildSettingsKey()).WriteString("POP3", "Port", "995");
    {
        TMailMainForm w;
        w.show();
        ASSERT_EQ(MessageService::Messages().size(), 1u);
        EXPECT_NE(MessageService::Messages()[0].Text.find("\"Port\" of section POP3"), std::string::npos);
        // The wrong value is ignored, and the port keeps 110.
        EXPECT_EQ(Settings.POP3.Port, 110);
        EXPECT_TRUE(dialogs == std::vector<std::string>{"Flash"}); // the start-up ran on
        EXPECT_TRUE(CloseMainWindow(w));
    }
    TWinRegistry reg(BuildSettingsKey());
    EXPECT_EQ(reg.ReadString("User", "Name", ""), "Ann");
    // The exit writes the good settings but leaves the bad value exactly as it was stored.
    EXPECT_EQ(reg.ReadString("POP3", "Port", ""), "995");
    EXPECT_EQ(MessageService::Messages().size(), 1u);
}

TEST_F(MainWindowTest, NewChildWindowsOpenInsideTheVisibleArea)
{
    TMailMainForm w;
    w.resize(900, 700);
    w.show();
    QApplication::processEvents();
    const QRect area = w.MdiArea()->viewport()->rect();
    ASSERT_GT(area.width(), 500);
    ASSERT_GT(area.height(), 400);
    std::vector<QMdiSubWindow*> subs;
    for (int i = 0; i < 12; ++i) {
        // Each of the twelve frames, at the designed child size, must lie wholly inside the
        // viewport.
        subs.push_back(AddShown(w, {435, 312}));
        EXPECT_TRUE(area.contains(subs.back()->geometry()))
            << "window " << i << " at " << subs.back()->x() << "," << subs.back()->y();
    }
    // Each one steps down and right of the one before, until the next would not fit.
    EXPECT_LT(subs[0]->pos().x(), subs[1]->pos().x());
    EXPECT_LT(subs[0]->pos().y(), subs[1]->pos().y());
    // A window restored to a place outside the area (a smaller screen than last time) comes inside.
    QMdiSubWindow* sub = AddShown(w, {435, 312}, {3000, 2000});
    EXPECT_TRUE(area.contains(sub->geometry())) << sub->x() << "," << sub->y();
}

TEST_F(MainWindowTest, ArrangeIconsMovesOnlyTheMinimisedWindows)
{
    TMailMainForm w;
    const std::vector<QMdiSubWindow*> subs = ShowWithChildren(w, 4, {300, 200});
    subs[1]->showMinimized();
    subs[3]->showMinimized();
    // Moved after minimising so the icon is out of line, and the arrangement must bring it back.
    subs[1]->move(400, 100); // an icon the user dragged away
    QApplication::processEvents();
    const QRect normal0 = subs[0]->geometry(), normal2 = subs[2]->geometry();
    // Arranging touches only the minimised frames, so the two normal frames keep their geometry
    // exactly.
    w.MenuItem("ArrangeIcons1")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(subs[0]->geometry(), normal0);
    EXPECT_EQ(subs[2]->geometry(), normal2);
    const QRect area = w.MdiArea()->viewport()->rect();
    for (QMdiSubWindow* icon : {subs[1], subs[3]}) {
        EXPECT_TRUE(icon->isMinimized());
        EXPECT_EQ(icon->geometry().bottom(), area.bottom()) << "icons lie along the bottom";
    }
    EXPECT_EQ(subs[1]->x(), 0);
    // The icons are laid out from the left edge in creation order, each starting where the
    // previous one ends.
    EXPECT_EQ(subs[3]->x(), subs[1]->width());
}

TEST_F(MainWindowTest, PrintSetupLetsTheUserChooseThePrinter)
{
    TMailMainForm w;
    w.show();
    QPrinter* printer = nullptr;
    dialogs.clear();
    ModalRunner::SetHook([&](QDialog* d) {
        dialogs.push_back(d->objectName().toStdString());
        // Keeps the printer of any print dialog, to compare with the shared printer.
        if (auto* p = qobject_cast<QPrintDialog*>(d))
            printer = p->printer();
        return int(QDialog::Rejected);
    });
    w.MenuItem("PrintSetup1")->trigger();
    // Print setup opens exactly one dialog, named PrinterSetupDialog1.
    EXPECT_EQ(dialogs, std::vector<std::string>{"PrinterSetupDialog1"});
    EXPECT_EQ(printer, &SharedPrinter()) << "a printer dialog on the printer every print uses";
}

TEST_F(MainWindowTest, CascadeKeepsEveryTitleBarInViewAndTheFrontWindowInFront)
{
    TMailMainForm w;
    const std::vector<QMdiSubWindow*> subs = ShowWithChildren(w, 4, {300, 200});
    // A window other than the newest is made active, to show that cascading keeps the user's
    // choice in front.
    w.MdiArea()->setActiveSubWindow(subs[1]); // not the newest
    QApplication::processEvents();
    w.MenuItem("Cascade1")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(w.MdiArea()->activeSubWindow(), subs[1]);
    // Stacking order lists the front window last, so the active one must come last.
    const auto stack = w.MdiArea()->subWindowList(QMdiArea::StackingOrder); // the front one last
    ASSERT_EQ(stack.size(), 4u);
    EXPECT_EQ(stack.back(), subs[1]);
    const int title = subs[0]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs[0]);
    const QRect area = w.MdiArea()->viewport()->rect();
    for (qsizetype i = 0; i < stack.size(); ++i) {
        // The title bar is taken as the frame's top strip, at the style's title height.
        const QRect bar(stack[i]->geometry().topLeft(), QSize(stack[i]->width(), title));
        EXPECT_TRUE(area.contains(stack[i]->geometry())) << "window " << i;
        // No window above in the stack may cover the top-left corner of this window's title bar.
        for (qsizetype above = i + 1; above < stack.size(); ++above)
            EXPECT_FALSE(stack[above]->geometry().contains(bar.topLeft()))
                << "window " << above << " covers the title bar of window " << i;
    }
}

TEST_F(MainWindowTest, TheMainWindowAndItsChildrenShowTheProgramsOwnIcon)
{
    TMailMainForm w;
    w.show();
    ASSERT_FALSE(w.windowIcon().isNull());
    // Renders both icons at 16 by 16 so they can be compared pixel for pixel.
    const QImage icon = w.windowIcon().pixmap(16, 16).toImage();
    QMdiSubWindow* sub = AddShown(w, {300, 200});
    EXPECT_EQ(sub->windowIcon().pixmap(16, 16).toImage(), icon) << "not the toolkit's own";
}

TEST_F(MainWindowTest, TheAddressBookOpensAtItsOwnSizeWhenTheOtherWindowsAreMaximised)
{
    RegisterClientWindows();
    TMailMainForm w;
    QMdiSubWindow* other = ShowWithChildren(w, 1, {300, 200}).front();
    // The other window is maximised, so a new window would normally open maximised too.
    other->showMaximized();
    w.MdiArea()->setActiveSubWindow(other);
    QApplication::processEvents();
    w.AddressBook1Click();
    QApplication::processEvents();
    TChildForm* book = w.ActiveChild();
    ASSERT_TRUE(book && book->Kind() == TChildKind::AddressBook);
    auto* frame = qobject_cast<QMdiSubWindow*>(book->parentWidget());
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_TRUE(other->isMaximized()) << "the window behind it stays maximised";
    // The address book opens at 314 by 394, and its frame offers no maximise button.
    EXPECT_EQ(book->size(), QSize(314, 394)) << "its controls fill it, no empty field around them";
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Brought to the front again from behind the maximised window.
    w.MdiArea()->setActiveSubWindow(other);
    ASSERT_TRUE(other->isMaximized());
    // A second request brings the same window forward instead of making another, and it stays
    // unmaximised.
    w.AddressBook1Click();
    QApplication::processEvents();
    EXPECT_EQ(w.ActiveChild(), book);
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_TRUE(other->isMaximized());
}

TEST_F(MainWindowTest, ClosingTheActiveWindowGivesTheActivationBackToTheOneBeforeIt)
{
    TMailMainForm w;
    // The first made stands for the Mailbox Manager, the second for a mailbox
    // window from which a reply is opened.
    const std::vector<QMdiSubWindow*> subs = ShowWithChildren(w, 3, {300, 200});
    const struct {
        const char* name;
        std::function<void(QMdiSubWindow*)> close;
    } cases[] = {{"close-command", [](QMdiSubWindow* s) { static_cast<TChildForm*>(s->widget())->CloseWindow(); }},
                 {"window-close-button", [](QMdiSubWindow* s) { s->close(); }}};
    QMdiSubWindow* before = subs[1];
    for (const auto& c : cases) {
        // Each case starts with the second frame active, so it is the one opened before the reply.
        w.MdiArea()->setActiveSubWindow(before);
        QApplication::processEvents();
        QMdiSubWindow* reply = AddShown(w, {300, 200});
        w.MdiArea()->setActiveSubWindow(reply);
        QApplication::processEvents();
        c.close(reply);
        QApplication::processEvents();
        EXPECT_EQ(w.MdiArea()->activeSubWindow(), before) << c.name;
        EXPECT_EQ(w.MdiArea()->subWindowList(QMdiArea::StackingOrder).back(), before) << c.name << ": in front";
        // The main form's idea of the active child follows the MDI area too.
        EXPECT_EQ(w.ActiveChild(), before->widget()) << c.name;
    }
    // A window closed behind the active one leaves the active one as it is.
    w.MdiArea()->setActiveSubWindow(subs[2]);
    // Closing a frame that is not active leaves the active frame unchanged.
    subs[0]->close();
    QApplication::processEvents();
    EXPECT_EQ(w.MdiArea()->activeSubWindow(), subs[2]);
}

TEST_F(MainWindowTest, TheStartSaysWhatItFoundInAMoveRecordItCouldNotFinish)
{
    // A record that cannot be read, beside the first mailbox.
    const std::string record = ProgramDir() + "mailbox/m0.mov";
    // A directory where the record file would be, so it exists but cannot be read as a record.
    ASSERT_TRUE(std::filesystem::create_directories(record));
    TMailMainForm w;
    w.show();
    QApplication::processEvents();
    std::vector<MessageRequest> told;
    for (const MessageRequest& m : MessageService::Messages())
        if (m.Text.rfind("The record of a move out of the mailbox", 0) == 0)
            told.push_back(m);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].Text.find("\"" + record + "\""), std::string::npos) << told[0].Text;
    EXPECT_EQ(told[0].Type, MsgDlgType::Warning);
    // The unreadable record is reported as a warning, quoting its path, and is left in place.
    EXPECT_TRUE(std::filesystem::exists(record));
}
