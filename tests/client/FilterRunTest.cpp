// The filter commands of the main window and the filter run over "Messages
// Received" with real mailbox windows on a scratch program folder.
#include "client/TMailMainForm.h"
#include "client/TNewMessageForm.h"
#include "client/WindowFactories.h"
#include "client/TMailBoxManager.h"
#include "client/TMailboxForm.h"
#include "client/TViewMailForm.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"
#include "store/views/NMailboxViewer.h"
#include "store/views/TMBCustomListBox.h"
#include "support/ClientTestEnvironment.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

namespace {

using Strings = std::vector<std::string>;

// A compose or view window: the run must leave it open.
class StayingChild : public TChildForm {
public:
    // Kind returns the kind given here. Nothing else about the child is set.
    explicit StayingChild(TChildKind kind) : kind_(kind) {}
    TChildKind Kind() const override { return kind_; }

private:
    TChildKind kind_;
};

// Fixture with a seeded user and a shown main window. Every message box is answered OK. Every
// modal dialog is rejected, except one named Flash, which returns 1.
class FilterRunTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        // Client window kinds are registered before the main window is shown.
        RegisterClientWindows();
        // Messages are still recorded, so Texts can read them after the answer is given.
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
        // The hook replaces each modal loop: the dialog named Flash is accepted and any other is
        // rejected.
        ModalRunner::SetHook([](QDialog* d) { return d->objectName() == "Flash" ? 1 : int(QDialog::Rejected); });
        SeedUser();
        ShowMainWindow();
    }
    // The main window's own store, so messages added here are what the window and the run see.
    TNMailBox& Store() { return *window->Mailbox; }
    // Adds work and home through the editor the program uses; an empty return means the add
    // succeeded. They become mailboxes 5 and 6, after the four standard ones numbered 1 to 4.
    void UserMailboxes()
    {
        MailboxListEditor editor = ProgramMailboxListEditor(Store());
        ASSERT_EQ(editor.Add("work", "Work"), "");
        ASSERT_EQ(editor.Add("home", "Home"), "");
    }
    // Appends an unread ('U') message to mailbox 1, Messages Received. It has a From header, a
    // Subject header, a blank line and the body. The subject field is set too, so filters can
    // match it.
    void Receive(const std::string& subject, const Strings& body = {"text"})
    {
        Store().SetCurrentMailBoxNumber(1);
        Store().Msg_Text = {"From: a@b.c", "Subject: " + subject, ""};
        Store().Msg_Text.insert(Store().Msg_Text.end(), body.begin(), body.end());
        Store().Msg_From = "a@b.c";
        Store().Msg_To = "me@x.org";
        Store().Msg_Subject = subject;
        Store().Msg_Flag = 'U';
        Store().AppendMessage();
    }
    // Subjects of mailbox n, message 1 first. As a side effect, n becomes the store's current
    // mailbox.
    Strings Subjects(int n)
    {
        Strings s;
        Store().SetCurrentMailBoxNumber(n);
        for (int i = 1; i <= Store().CurrentMailBoxMessages(); ++i) {
            Store().SetMsg_Number(i);
            s.push_back(Store().Msg_Subject);
        }
        return s;
    }
    std::string Folder() const { return ProgramDir() + "mailbox/"; }
    // The main window takes the child, and the frame AddChild returns is shown. The test never
    // deletes c itself.
    StayingChild* Stay(TChildKind kind)
    {
        auto* c = new StayingChild(kind);
        window->AddChild(c)->show();
        return c;
    }
    // The menus of the bar that can be opened now, by title.
    Strings OpenMenus() const
    {
        Strings on;
        for (QAction* a : window->menuBar()->actions())
            if (a->isEnabled())
                on.push_back(a->text().toStdString());
        return on;
    }
    // The run goes on after the call that starts it: its end is waited for.
    static void WaitForTheRun()
    {
        // The wait keeps running events for up to 60 seconds. ASSERT in a void helper returns only
        // from the helper, so the calling test carries on after a failure.
        ASSERT_TRUE(QTest::qWaitFor([] { return !ClientContext::Busy(); }, 60000)) << "the run did not end";
    }
    // Waits for the run's own end callback rather than the busy flag.
    void RunFilters()
    {
        bool done = false;
        window->RunMailboxFilters([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000)) << "the run did not end";
    }
    // Opens message n of the mailbox's window in a view window.
    TViewMailForm* View(int mailbox, std::int32_t n)
    {
        // Returns nullptr when mailbox has no open window.
        NMailboxViewer* viewer = ListOf(mailbox);
        if (!viewer)
            return nullptr;
        auto* list = viewer->List();
        // Only the rows whose message number is n stay selected, so exactly that message is
        // opened.
        list->selectionModel()->clear();
        for (int r = 0; r < viewer->RowCount(); ++r)
            if (viewer->MessageNumberAt(r) == n)
                list->selectionModel()->select(list->model()->index(r, 0), QItemSelectionModel::Select);
        viewer->OpenSelectedMessages();
        // Null if the active child after the open is not a view window.
        return qobject_cast<TViewMailForm*>(window->ActiveChild());
    }
    NMailboxViewer* ListOf(int mailbox) const
    {
        // The first open window of that mailbox in the children's order provides the viewer.
        for (TChildForm* c : window->Children())
            if (c->Kind() == TChildKind::MailboxWindow && c->MailboxNumber() == mailbox)
                return static_cast<TMailboxForm*>(c)->Viewer;
        return nullptr;
    }
    static Strings Texts()
    {
        Strings out;
        for (const auto& m : MessageService::Messages())
            out.push_back(m.Text);
        return out;
    }
};

} // namespace

TEST_F(FilterRunTest, TheCommandsAreOnAndTheButtonNeedsUserMailboxes)
{
    for (const char* item : {"MailboxFilters1", "KillList1"})
        EXPECT_TRUE(window->MenuItem(item)->isEnabled()) << item;
    EXPECT_TRUE(window->Button("FilterBtn")->isEnabled());
    // A filter file for Messages Received itself does not count as a user mailbox.
    WriteFile(Folder() + "m0.fil", "a@b.c\r\n");
    Receive("one");
    // With no user mailbox, the button gives the error instead of starting a run.
    window->Button("FilterBtn")->click();
    EXPECT_EQ(Texts(), Strings{"Error: No user mailboxes defined"});

    UserMailboxes();
    WriteFile(Folder() + "work.fil", "one\r\n");
    // Setting the busy flag by hand stands in for a run that is already going.
    ClientContext::SetBusy(true);
    window->FilterBtnClick(); // a run is on: nothing
    ClientContext::SetBusy(false);
    EXPECT_EQ(Subjects(1), Strings{"one"});
    // Still only the first error: the refused click showed nothing.
    EXPECT_EQ(Texts().size(), 1u);
    window->Button("FilterBtn")->click();
    WaitForTheRun();
    EXPECT_EQ(Subjects(1), Strings{});
    // "one" matched work.fil, so the message moved from mailbox 1 to Work, mailbox 5.
    EXPECT_EQ(Subjects(5), Strings{"one"});
}

TEST_F(FilterRunTest, ARunHoldsTheMenusAndReopensTheMailboxWindowsWhileComposeAndViewStay)
{
    UserMailboxes();
    WriteFile(Folder() + "work.fil", "invoice\r\n");
    // home's INVOICE matches the same messages as work's invoice, regardless of case. Only the
    // party filter is home's alone.
    WriteFile(Folder() + "home.fil", "party\r\nINVOICE\r\n");
    for (const char* s : {"Invoice 1", "keep", "party", "invoice 2"})
        Receive(s);
    // Checked again after the run, which must leave the setting as it found it.
    Settings.AdvOptions.SaveOpenWindows = false;
    window->OpenMailboxWindow(6);
    window->OpenMailboxWindow(1);
    // QPointer becomes null if the window is destroyed, which is how the test sees that it was
    // replaced.
    QPointer<QWidget> box1 = window->ActiveChild();
    window->OpenMailboxWindow(5);
    QPointer<StayingChild> view = Stay(TChildKind::ViewWindow);
    QPointer<StayingChild> compose = Stay(TChildKind::ComposeWindow);
    // Reopening mailbox 5 brings its window to the front, above the two staying windows.
    window->OpenMailboxWindow(5); // on top

    // What the run looks like from the event loop it lets run.
    struct Seen {
        Strings menus;
        bool staying;
        int activeMailbox;
    };
    std::vector<Seen> seen;
    // With an interval of 0, the timer fires on each pass of the event loop, so it samples
    // whenever the run lets events through.
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Samples are taken only while a run is on.
        if (!ClientContext::Busy())
            return;
        TChildForm* a = window->ActiveChild();
        seen.push_back(
            {OpenMenus(), view && compose, a && a->Kind() == TChildKind::MailboxWindow ? a->MailboxNumber() : 0});
        window->FilterBtnClick(); // refused inside a run
    });
    probe.start();
    window->FilterBtnClick();
    WaitForTheRun();
    probe.stop();

    // At least one sample proves the run handed control back to the event loop.
    ASSERT_FALSE(seen.empty());
    bool passOnMailbox1 = false;
    for (const Seen& s : seen) {
        // Only the Help menu can be opened while the run is on.
        EXPECT_EQ(s.menus, Strings{"&Help"});
        EXPECT_TRUE(s.staying);
        passOnMailbox1 |= s.activeMailbox == 1;
    }
    // At some point during the run, Messages Received was the active window.
    EXPECT_TRUE(passOnMailbox1);
    // Invoice 1 went to Work rather than Home although both filters match it, so the earlier user
    // mailbox wins.
    EXPECT_EQ(Subjects(1), Strings{"keep"});
    // The pass takes the rows of the list, newest on top.
    EXPECT_EQ(Subjects(5), (Strings{"invoice 2", "Invoice 1"}));
    EXPECT_EQ(Subjects(6), Strings{"party"});

    EXPECT_FALSE(ClientContext::Busy());
    EXPECT_FALSE(Settings.AdvOptions.SaveOpenWindows);
    EXPECT_TRUE(view && compose);
    EXPECT_FALSE(box1) << "the mailbox windows are made anew";
    std::vector<int> mailboxes;
    for (TChildForm* c : window->Children())
        if (c->Kind() == TChildKind::MailboxWindow)
            mailboxes.push_back(c->MailboxNumber());
    std::sort(mailboxes.begin(), mailboxes.end());
    // The same set of mailbox windows is open after the run as before it.
    EXPECT_EQ(mailboxes, (std::vector<int>{1, 5, 6}));
    // More than the Help menu can be opened again once the run is over.
    EXPECT_GT(OpenMenus().size(), 1u);
}

TEST_F(FilterRunTest, MessageWindowsStayOpenThroughTheRunAndKeepFollowingTheirLists)
{
    UserMailboxes();
    WriteFile(Folder() + "work.fil", "invoice\r\n");
    Receive("invoice 1");
    Receive("keep");
    // Work already holds one read ('V') message before the run.
    Store().SetCurrentMailBoxNumber(5);
    Store().Msg_Text = {"From: a@b.c", "Subject: filed", "", "x"};
    Store().Msg_Subject = "filed";
    Store().Msg_Flag = 'V';
    Store().AppendMessage();
    window->OpenMailboxWindow(5);
    window->OpenMailboxWindow(1);
    // A view window for Work's message 1, whose list is destroyed and rebuilt by the run.
    QPointer<TViewMailForm> filed = View(5, 1);
    // The view of invoice 1, the message the filter moves.
    QPointer<TViewMailForm> moved = View(1, 1);
    // The view of keep, message 2 of Received until invoice 1 leaves.
    QPointer<TViewMailForm> kept = View(1, 2);
    ASSERT_TRUE(filed && moved && kept);

    RunFilters();
    EXPECT_EQ(Subjects(1), Strings{"keep"});
    // The message the run moved away takes its window with it, as any move does.
    EXPECT_FALSE(moved);
    ASSERT_TRUE(kept) << "a view window stays open through the run";
    EXPECT_EQ(kept->MessageNumber, 1) << "renumbered as the message above it left";
    // The view now follows the reopened list of mailbox 1, not the destroyed one.
    EXPECT_EQ(kept->MailboxViewer, ListOf(1));
    ASSERT_TRUE(filed);
    ASSERT_NE(ListOf(5), nullptr);
    EXPECT_EQ(filed->MailboxViewer, ListOf(5)) << "the reopened list of its mailbox took it";
    const auto windows = ListOf(5)->MessageWindows();
    // Only filed's window is tied to Work's list. The moved message brought no window with it.
    EXPECT_EQ(windows.size(), 1u);
}

TEST_F(FilterRunTest, TheWindowTheUserWasInIsInFrontAfterTheRun)
{
    UserMailboxes();
    WriteFile(Folder() + "work.fil", "invoice\r\n");
    const auto front = [&] {
        // In QMdiArea's stacking order the topmost window is last.
        const auto stack = window->MdiArea()->subWindowList(QMdiArea::StackingOrder);
        return stack.empty() ? nullptr : qobject_cast<TChildForm*>(stack.back()->widget());
    };
    const struct {
        const char* name;
        bool composeInFront; // else Messages Received, as a check that found mail leaves it
    } cases[] = {{"mailbox-window-reopened", false}, {"compose-window-kept", true}};
    for (const auto& c : cases) {
        // Each case adds one invoice so the run has a move to make. The earlier case's invoice has
        // already moved to Work.
        Receive("invoice");
        window->OpenMailboxWindow(1);
        window->OpenMailboxWindow(6);
        window->OpenMailboxWindow(5);
        // Only the compose case adds a staying window, which ends up on top.
        QPointer<StayingChild> compose = c.composeInFront ? Stay(TChildKind::ComposeWindow) : nullptr;
        if (!c.composeInFront)
            window->OpenMailboxWindow(1);
        RunFilters();
        TChildForm* active = window->ActiveChild();
        ASSERT_TRUE(active) << c.name;
        // The active child is also the topmost in stacking order.
        EXPECT_EQ(front(), active) << c.name;
        if (c.composeInFront) {
            EXPECT_EQ(active, compose.data()) << c.name;
        } else {
            EXPECT_EQ(active->Kind(), TChildKind::MailboxWindow) << c.name;
            EXPECT_EQ(active->MailboxNumber(), 1) << c.name;
        }
        if (compose)
            compose->parentWidget()->close();
    }
}

TEST_F(FilterRunTest, AFailedMoveEndsTheRunWithEverythingGivenBack)
{
    UserMailboxes();
    WriteFile(Folder() + "work.fil", "one\r\n");
    Receive("one");
    // A directory where Work's mailbox file should be makes the move into Work fail.
    std::filesystem::remove(Folder() + "work.mbx");
    std::filesystem::create_directory(Folder() + "work.mbx");
    Settings.AdvOptions.SaveOpenWindows = false;
    RunFilters();
    // Exactly one message is shown for the failure.
    EXPECT_EQ(Texts().size(), 1u) << "the failure is said as its command says a thrown error";
    EXPECT_FALSE(ClientContext::Busy());
    EXPECT_FALSE(Settings.AdvOptions.SaveOpenWindows);
    // The menus are given back as well.
    EXPECT_GT(OpenMenus().size(), 1u);
    // The message that could not be moved stays in Received.
    EXPECT_EQ(Subjects(1), Strings{"one"});
}

TEST_F(FilterRunTest, ASignalEndsThePassAfterTheStepAtHand)
{
    UserMailboxes();
    WriteFile(Folder() + "work.fil", "move\r\n");
    // More than a step takes: it ends once its moves reach 16 MiB of text,
    // or sooner when its time is up.
    const Strings mebibyte(1024, std::string(1022, 'x'));
    Strings all;
    for (int i = 1; i <= 18; ++i) {
        all.push_back("move " + std::to_string(i));
        Receive(all.back(), mebibyte);
    }
    QTimer signal;
    signal.setInterval(0);
    QObject::connect(&signal, &QTimer::timeout, [&] {
        TChildForm* a = window->ActiveChild();
        // The end is requested only during the pass, while the run is on and Received is in front.
        if (ClientContext::Busy() && a && a->Kind() == TChildKind::MailboxWindow && a->MailboxNumber() == 1)
            ProgramEnd::Request();
    });
    signal.start();
    RunFilters();
    signal.stop();
    // What the step decided is moved, the newest first; the rest stays as it was.
    const Strings moved = Subjects(5), kept = Subjects(1);
    ASSERT_FALSE(moved.empty());
    // No more than one step's worth was moved.
    ASSERT_LE(moved.size(), 16u);
    // The moved ones are the newest, newest first. If three moved, they are move 18, move 17 and
    // move 16.
    EXPECT_EQ(moved, Strings(all.rbegin(), all.rbegin() + std::ptrdiff_t(moved.size())));
    // The rest stay in their original order; with three moved, those are move 1 to move 15.
    EXPECT_EQ(kept, Strings(all.begin(), all.end() - std::ptrdiff_t(moved.size())));
    EXPECT_FALSE(ClientContext::Busy());
}

TEST_F(FilterRunTest, SendLaterAndSendNowGoOnWhileThePassRunsAndItStillMovesWhatItChose)
{
    UserMailboxes();
    WriteFile(Folder() + "work.fil", "move\r\n");
    for (const char* s : {"move 1", "keep", "move 2"})
        Receive(s);
    std::vector<TNewMessageForm*> composes;
    for (const char* subject : {"later", "now"}) {
        window->OpenComposeWindow("bob@example.org");
        composes.push_back(qobject_cast<TNewMessageForm*>(window->ActiveChild()));
        ASSERT_TRUE(composes.back());
        // One compose window for Send Later and one for Send Now, told apart by subject.
        composes.back()->SubjectEdt->setText(subject);
    }
    std::vector<std::string> dialogs;
    // Replaces the fixture's hook: every dialog is rejected and its name recorded. A Flash dialog
    // would show up in the list.
    ModalRunner::SetHook([&](QDialog* d) {
        dialogs.push_back(d->objectName().toStdString());
        return int(QDialog::Rejected);
    });
    // Between the pass's steps, as a user's clicks come.
    int clicks = 0;
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        TChildForm* a = window->ActiveChild();
        // Clicks are made only during the pass over Received.
        if (!ClientContext::Busy() || !a || a->Kind() != TChildKind::MailboxWindow || a->MailboxNumber() != 1)
            return;
        if (clicks == 0)
            composes[0]->MailLaterBtn->click();
        else if (clicks == 1)
            composes[1]->MailNowBtn->click();
        ++clicks;
    });
    user.start();
    RunFilters();
    user.stop();
    // Both clicks happened while the run was on.
    EXPECT_GE(clicks, 2);
    EXPECT_EQ(Texts(), Strings{});
    // Only Send Now's send dialog was shown, and the hook rejected it.
    EXPECT_EQ(dialogs, Strings{"SendMailForm"}) << "the send began";
    // Send Later put its message into Pending Messages, mailbox 4.
    EXPECT_EQ(Subjects(4), Strings{"later"});
    EXPECT_EQ(Subjects(1), Strings{"keep"});
    // The moves the pass chose still happened, newest first.
    EXPECT_EQ(Subjects(5), (Strings{"move 2", "move 1"}));
}
