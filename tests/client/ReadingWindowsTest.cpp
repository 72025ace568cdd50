/*
 * Drives the mail client's mailbox windows, message view windows and their helpers, then checks
 * what they show, store, print, save and launch. The fixture sets up a user and the main window,
 * and swaps every modal dialog, message box and file chooser for scripted answers. Its fields
 * choose those answers and record what was asked, printed or requested. Messages enter the store
 * through the mailbox's current-message fields, and the tests then read counts, flags and registry
 * values back. The plain tests at the end cover link finding, glyph layout, attachment entries and
 * sender splitting, and need no main window.
 */
#include "client/core/AttachmentEntry.h"
#include "client/LimitedTextEdit.h"
#include "client/MessageTextView.h"
#include "client/core/SenderEntry.h"
#include "client/TMailMainForm.h"
#include "client/WindowFactories.h"
#include "client/TMailboxForm.h"
#include "client/TPrintProgress.h"
#include "client/TTransferForm.h"
#include "client/TMimeLaunchForm.h"
#include "client/TViewMailForm.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "store/views/NMailboxViewer.h"
#include "store/Settings.h"
#include "store/StoreLimits.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/views/TMBCustomListBox.h"
#include "store/TMimeManager.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "support/ClientTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <deque>
#include <optional>
#include <set>
#include <filesystem>
#include <sys/stat.h>

namespace {

// One message for Add to store. An empty text makes Add build a short text from the subject. The
// flag defaults to 'U', which Add counts as unread. attachStart and attachEnd are the attachment
// numbers the message refers to, and both 0 mean none.
struct Message {
    std::string subject;
    char flag = 'U';
    std::vector<std::string> text{};
    std::int32_t attachStart = 0, attachEnd = 0;
};

// Each test starts with a shown main window whose dialogs are answered from the fields below, so a
// test sets those fields before it triggers the action that asks.
class ReadingWindowsTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        // The base environment goes first. The hooks and responders are installed before the main
        // window is shown, so anything the window asks while it opens already gets a scripted
        // answer.
        ClientTestEnvironment::SetUp();
        AnswerMessagesInTurn();
        // Each file request is recorded. An empty chosenFile returns no paths, which the code
        // under test sees as a cancelled chooser, and otherwise that one path comes back.
        MessageService::SetFileResponder([this](const FileRequest& r) {
            fileRequests.push_back(r);
            return chosenFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosenFile};
        });
        ModalRunner::SetHook([this](QDialog* d) { return Modal(d); });
        SeedUser();
        RegisterClientWindows();
        ShowMainWindow();
    }

    // Answers each modal dialog by its type and records its object name in dialogs. The transfer
    // dialog gets a row or a cancel, the viewer dialog gets viewerAnswer, and print progress is
    // captured rather than run. Any other dialog is treated as the print dialog and accepted or
    // rejected by printConfirmed.
    int Modal(QDialog* d)
    {
        const std::string name = d->objectName().toStdString();
        dialogs.push_back(name);
        if (name == "Flash")
            return 1;
        if (auto* t = qobject_cast<TTransferForm*>(d)) {
            t->OkBtnClick(); // no entry chosen yet: the dialog stays open
            // Records whether OK with no mailbox chosen accepted the dialog, so a test can check
            // that OK needs a choice first.
            okWithoutChoiceClosed = t->result() == QDialog::Accepted;
            // A negative transferRow stands for the user cancelling the transfer dialog.
            if (transferRow < 0)
                return QDialog::Rejected;
            t->Mailboxes->setCurrentRow(transferRow);
            t->OkBtnClick();
            return t->result();
        }
        if (auto* l = qobject_cast<TMimeLaunchForm*>(d)) {
            suggestedViewer = l->ApplicationEdt->text().toStdString();
            launchPrompt = l->Prompt->text().toStdString();
            if (!viewerAnswer)
                return QDialog::Rejected;
            l->ApplicationEdt->setText(QString::fromStdString(*viewerAnswer));
            // Confirms through the dialog's own button, so the dialog's accept handling decides
            // the result instead of the hook.
            l->findChild<QPushButton*>("BitBtn1")->click();
            return l->result();
        }
        if (auto* p = qobject_cast<TPrintProgress*>(d)) {
            // The print progress dialog carries the finished lines and font. Storing them here
            // lets tests check every print job without a printer.
            printJobs.push_back(p->PrintLines);
            printFonts.push_back(p->PrintFont);
            return 1;
        }
        // The print dialog.
        return printConfirmed ? QDialog::Accepted : QDialog::Rejected;
    }

    // Appends one message to the given mailbox through the store's current-message fields. From,
    // To and Date are always the same fixed values. With no text given, subject "one" gives the
    // lines "From: a@b", "Subject: one", "" and "Body of one". As a side effect this leaves that
    // mailbox current.
    void Add(int mailbox, const Message& m)
    {
        TNMailBox& box = *window->Mailbox;
        box.SetCurrentMailBoxNumber(mailbox);
        box.Msg_Text = m.text.empty()
                           ? std::vector<std::string>{"From: a@b", "Subject: " + m.subject, "", "Body of " + m.subject}
                           : m.text;
        box.Msg_From = "Ann Smith <ann@example.org>";
        box.Msg_To = "bob@example.org";
        box.Msg_Subject = m.subject;
        box.Msg_Date = "Mon, 1 Jan 2001";
        box.Msg_Flag = m.flag;
        box.Msg_AttachStart = m.attachStart;
        box.Msg_AttachEnd = m.attachEnd;
        box.AppendMessage();
        // Mailboxes 2, 3 and 4 (sent, trash and pending in these tests) get no unread count. Only
        // an unread message elsewhere raises the count that Unread reads back.
        if (m.flag == 'U' && mailbox != 2 && mailbox != 3 && mailbox != 4)
            box.IncUnreadCount(box.MailBoxFileName(mailbox));
    }
    // Switches the store's current mailbox as a side effect. That is why tests call
    // SetCurrentMailBoxNumber again before they read a message by number.
    int Count(int mailbox)
    {
        window->Mailbox->SetCurrentMailBoxNumber(mailbox);
        return window->Mailbox->CurrentMailBoxMessages();
    }
    // Sends only a key press, with no release, and delivers it synchronously through sendEvent.
    // The handler has run by the time this returns.
    static void Key(QWidget* target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    // The texts of all messages shown since the last ClearMessages, oldest first, so a test can
    // compare the whole sequence of questions.
    std::vector<std::string> Asked() const
    {
        std::vector<std::string> out;
        for (const auto& m : MessageService::Messages())
            out.push_back(m.Text);
        return out;
    }
    // Returns -1 when the registry holds no unread count for the stem. The tests read mailbox 1's
    // count under stem "m0".
    std::int32_t Unread(const std::string& stem)
    {
        return TWinRegistry(BuildSettingsKey()).ReadInteger("UnreadMessages", stem, -1);
    }
    // Polls every 10 ms for at most 300 tries, about three seconds, for a file a started program
    // writes. The last check decides, so a file that appears just after the final sleep still
    // counts.
    static bool WaitForFile(const std::string& path)
    {
        for (int i = 0; i < 300 && !Exists(path); ++i)
            QThread::msleep(10);
        return Exists(path);
    }

    // Registers an attachment record whose size is the byte count. It reads the record back to
    // learn where the manager stores it and writes the bytes there. The returned number is then
    // used as both ends of a message's attachment range.
    std::int32_t AddAttachment(const std::string& name, const std::string& type, const std::string& bytes)
    {
        TMIMEAttachment rec;
        rec.FileName = name;
        rec.ContentType = type;
        rec.Size = std::int32_t(bytes.size());
        const std::int32_t n = window->AttachmentManager->AddAttachment(rec);
        window->AttachmentManager->GetAttachment(n, rec);
        WriteFile(rec.StoragePath, bytes);
        return n;
    }

    // File requests in the order the code made them, each with its caption, filter and suggested
    // name.
    std::vector<FileRequest> fileRequests;
    std::string chosenFile;
    std::vector<std::string> dialogs;
    // The transfer dialog row to choose. -1 cancels.
    int transferRow = -1;
    bool okWithoutChoiceClosed = false;
    // The viewer dialog's answer: nothing for Cancel, else the program it takes.
    std::optional<std::string> viewerAnswer;
    std::string suggestedViewer, launchPrompt;
    // The answer to the print dialog. False rejects it, and then no print progress dialog is
    // expected.
    bool printConfirmed = true;
    // One entry per print job, each the lines handed to the print progress dialog, with the
    // matching font at the same index in printFonts.
    std::vector<std::vector<std::string>> printJobs;
    std::vector<QFont> printFonts;
};

// The expected texts use "\r" as the line break and are compared whole against Asked, so any
// change in wording or breaks must be made here too.
const char kTrashQuestion[] =
    "You are trying to delete messages that are already marked for deletion.\r\r"
    "Would you like to permanently empty the whole trash can?\r";
const char kFirstWarning[] =
    "You have selected Empty Mailbox.\r\rIf you select the Yes button then all\r"
    "the messages in this mailbox will\rbe permanently removed.\r\r"
    "Are you sure you want to continue?";
const char kSecondWarning[] =
    "You are about to permanently delete\rall the messages from this mailbox.\r\r"
    "Are you sure you want to continue?";

} // namespace

TEST_F(ReadingWindowsTest, MailboxWindowCountsAndDeletesSelectedMessagesToTheTrash)
{
    // Rows are listed newest first, so after this loop row 0 is "three" and row 2 is "one".
    for (const char* s : {"one", "two", "three"})
        Add(1, {s});
    TMailboxForm* w = Window(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(window->ActiveChild()->windowTitle(), "Messages Received");
    EXPECT_EQ(w->MessageCount->text(), " 3 message(s)");
    EXPECT_EQ(w->Viewer->SectionNames().at(1), "From");
    Select(w, {0, 2});
    // The main window's Delete acts on the active mailbox window's selection. The deleted messages
    // go to mailbox 3, the trash, instead of being dropped.
    window->DeleteBtnClick();
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(Count(3), 2);
    EXPECT_EQ(w->MessageCount->text(), " 1 message(s)");
    // The busy cursor set during the delete must be restored once it ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Newest first: rows 0 and 2 were "three" and "one".
    window->Mailbox->SetCurrentMailBoxNumber(1);
    // Message numbers count from the oldest, starting at 1, so the one message left is number 1.
    window->Mailbox->SetMsg_Number(1);
    EXPECT_EQ(window->Mailbox->Msg_Subject, "two");
}

TEST_F(ReadingWindowsTest, ClosingTheMailboxWindowStopsTheViewsOfEnterStillToOpen)
{
    // Five more messages than the number opened at once, so some views are still waiting to open
    // when the mailbox window closes.
    constexpr int kSelected = kMessageWindowsOpenedAtOnce + 5;
    for (int n = 1; n <= kSelected; ++n)
        Add(1, {"m" + std::to_string(n)});
    // Counts only visible view windows among the main window's children, which leaves the mailbox
    // windows out.
    const auto views = [this] {
        int n = 0;
        for (TChildForm* c : window->Children())
            n += c->Kind() == TChildKind::ViewWindow && c->isVisible();
        return n;
    };
    TMailboxForm* w = Window(1);
    ASSERT_NE(w, nullptr);
    // Selects every row, then Enter opens all of them as view windows.
    w->Viewer->List()->selectAll();
    Key(w->Viewer->List(), Qt::Key_Return);
    EXPECT_EQ(views(), kMessageWindowsOpenedAtOnce) << "a handful at once, the rest in steps";
    w->parentWidget()->close(); // its frame in the MDI area
    // Whatever was open at close time must stay the same through the settle, which shows the rest
    // of the queued opens were dropped.
    const int open = views();
    Settle(50);
    EXPECT_EQ(views(), open);
}

TEST_F(ReadingWindowsTest, ASavedWindowOfADamagedMailboxSaysWhichFileAndHowToRepairIt)
{
    // Destroys the first main window, so the next one is built from the registry entries written
    // below.
    window.reset();
    TWinRegistry reg(BuildSettingsKey());
    // Records one saved mailbox window, for mailbox 1, so the new main window tries to reopen it
    // at start.
    reg.WriteInteger("SavedChildWindows", "NrOfOpenMailboxes", 1);
    reg.WriteInteger("SavedChildWindows", "OpenMBWindow1", 1);
    const std::string idx = ProgramDir() + "mailbox/m0.idx";
    // Fills the index file with 300 identical bytes, so the mailbox fails to load.
    WriteFile(idx, std::string(300, '\x7f'));
    MessageService::ClearMessages();
    window = std::make_unique<TMailMainForm>();
    window->show();
    ASSERT_EQ(MessageService::Messages().size(), 1u);
    const std::string text = MessageService::Messages()[0].Text;
    // The one message must name the mailbox's .mbx file and the repair tool. The index itself is
    // left byte for byte as it was.
    EXPECT_NE(text.find(ProgramDir() + "mailbox/m0.mbx"), std::string::npos) << text;
    EXPECT_NE(text.find("Fenlow's Repair Index"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(idx), std::string(300, '\x7f'));
}

TEST_F(ReadingWindowsTest, AnEmptyMailboxIgnoresDeleteMoveAndDelAndPrintsNothing)
{
    TMailboxForm* w = Window(1);
    EXPECT_EQ(w->MessageCount->text(), " 0 message(s)");
    // With no messages, delete and move must do nothing, and no transfer dialog may open even
    // though a row is ready.
    w->DeleteSelectedMessages();
    transferRow = 1;
    w->MoveSelectedMessages();
    answers = {mrYes};
    Key(w->Viewer->List(), Qt::Key_Delete);
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "TransferForm"), 0);
    w->Printselectedmessages1Click();
    // Printing with nothing selected reports it instead of opening the print dialog, so no job is
    // recorded.
    EXPECT_EQ(Asked().back(), "There are no mailbox items selected.");
    EXPECT_TRUE(printJobs.empty());
}

TEST_F(ReadingWindowsTest, DelInTheTrashAsksThenOffersToEmptyTheWholeTrash)
{
    Add(3, {"old"});
    Add(3, {"older"});
    TMailboxForm* w = Window(3);
    Select(w, {0});
    // Inside the trash, Del first confirms the delete and then asks about emptying the whole
    // trash. Answering No to the second keeps both messages.
    answers = {mrYes, mrNo};
    Key(w->Viewer->List(), Qt::Key_Delete);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"Delete the selected mailbox items?", kTrashQuestion}));
    EXPECT_EQ(Count(3), 2);
    answers = {mrYes, mrYes};
    MessageService::ClearMessages();
    // Yes to both questions empties the trash completely, including "older", which was never
    // selected.
    Key(w->Viewer->List(), Qt::Key_Delete);
    EXPECT_EQ(Asked().size(), 2u);
    EXPECT_EQ(Count(3), 0);
    EXPECT_EQ(w->MessageCount->text(), " 0 message(s)");
}

TEST_F(ReadingWindowsTest, MoveNeedsAChosenMailboxAndCancelMovesNothing)
{
    Add(1, {"a"});
    Add(1, {"b"});
    TMailboxForm* w = Window(1);
    Select(w, {0});
    // With no row chosen, the hook first checks that OK alone does not close the dialog and then
    // cancels, so nothing moves.
    transferRow = -1; // cancelled
    w->MoveSelectedMessages();
    EXPECT_FALSE(okWithoutChoiceClosed);
    EXPECT_EQ(Count(1), 2);
    transferRow = 1; // "Messages Sent"
    window->FileBtnClick();
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(Count(2), 1);
    // Row 0 is the source mailbox, so the move must leave the count unchanged.
    transferRow = 0; // the mailbox shown
    Select(w, {0});
    w->MoveSelectedMessages();
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ReadingWindowsTest, EmptyMailboxOnlyOnYesToTheSecondWarning)
{
    // Each row holds its answers in order, the messages expected to be asked, and whether mailbox
    // 2 ends up empty. Closing the first warning with Cancel still leads on to the second warning.
    struct Row {
        const char* name;
        std::deque<int> answers;
        std::vector<std::string> asked;
        bool emptied;
    } rows[] = {
        {"no-at-the-first", {mrNo}, {kFirstWarning}, false},
        {"closed-first-then-no", {mrCancel, mrNo}, {kFirstWarning, kSecondWarning}, false},
        {"yes-then-no", {mrYes, mrNo}, {kFirstWarning, kSecondWarning}, false},
        {"yes-then-yes", {mrYes, mrYes}, {kFirstWarning, kSecondWarning}, true},
    };
    // Only one message is added, and it survives every row but the last. The only emptying row
    // comes last for that reason.
    Add(2, {"sent"});
    TMailboxForm* w = Window(2);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageService::ClearMessages();
        answers = row.answers;
        w->EmptyMailbox1Click();
        EXPECT_EQ(Asked(), row.asked);
        EXPECT_EQ(Count(2), row.emptied ? 0 : 1);
    }
}

TEST_F(ReadingWindowsTest, PrintingSelectedMessagesGivesOneJobEachInRowOrder)
{
    for (const char* s : {"one", "two", "three"})
        Add(1, {s});
    TMailboxForm* w = Window(1);
    Select(w, {0, 1, 2});
    // The toolbar Print acts on the active mailbox's selection and gives one job per message,
    // newest first, matching the row order.
    window->PrintBtnClick();
    ASSERT_EQ(printJobs.size(), 3u);
    const char* order[] = {"three", "two", "one"};
    for (int i = 0; i < 3; ++i) {
        // Each job opens with five lines of one blank each and ends with the message's last body
        // line, so it has at least nine lines.
        ASSERT_GE(printJobs[i].size(), 9u);
        EXPECT_EQ(std::vector<std::string>(printJobs[i].begin(), printJobs[i].begin() + 5),
                  std::vector<std::string>(5, " "));
        EXPECT_EQ(printJobs[i].back(), std::string("Body of ") + order[i]);
    }
    // Nothing printed reaches the store.
    window->Mailbox->SetCurrentMailBoxNumber(1);
    window->Mailbox->SetMsg_Number(1);
    // Reloads message 1 from the store to check that printing changed nothing there.
    window->Mailbox->LoadMessageText();
    EXPECT_EQ(window->Mailbox->Msg_Text.front(), "From: a@b");
    printJobs.clear();
    // With full headers on, the job starts at the message's first header line instead of the blank
    // lines.
    Settings.Options.FullHeaders = true;
    Select(w, {1});
    w->Printselectedmessages1Click();
    ASSERT_EQ(printJobs.size(), 1u);
    EXPECT_EQ(printJobs[0].front(), "From: a@b");
    printJobs.clear();
    // A rejected print dialog must give no job at all.
    printConfirmed = false;
    w->Printselectedmessages1Click();
    EXPECT_TRUE(printJobs.empty());
}

TEST_F(ReadingWindowsTest, AMessageIsPrintedInOneFontFromTheMailboxAndFromItsViewWindow)
{
    Add(1, {"one"});
    TMailboxForm* w = Window(1);
    Select(w, {0});
    w->Printselectedmessages1Click();
    // Opens a view of the message just printed, so the same message is printed a second time from
    // the view.
    TViewMailForm* view = TViewMailForm::Open(window->Context());
    view->PrintBtnClick();
    ASSERT_EQ(printFonts.size(), 2u);
    EXPECT_EQ(printFonts[0], view->Memo->font());
    EXPECT_EQ(printFonts[1], view->Memo->font());
    // Both print paths must use the view's text font, never the mailbox list's font.
    EXPECT_NE(printFonts[0], w->Viewer->Font()) << "the list's font is for the list";
}

TEST_F(ReadingWindowsTest, ColumnWidthsAndPositionAreSavedPerMailbox)
{
    TMailboxForm* w = Window(2);
    // Mailbox 2 shows "To" in the column where mailbox 1 shows "From".
    EXPECT_EQ(w->Viewer->SectionNames().at(1), "To");
    w->Viewer->SetColumnWidth(2, 150);
    w->Viewer->SetColumnWidth(5, 210);
    // Closing the window saves its column widths and position to the registry.
    window->Close1Click();
    QApplication::processEvents();
    TWinRegistry reg(BuildSettingsKey());
    // Width keys end in the mailbox number, so mailbox 1's key stays at the default 0. The
    // position is stored under the window title.
    EXPECT_EQ(reg.ReadInteger("Positions", "MessageViewerFromWidth2", 0), 150);
    EXPECT_EQ(reg.ReadInteger("Positions", "MessageViewerSubjectWidth2", 0), 210);
    EXPECT_EQ(reg.ReadInteger("Positions", "MessageViewerFromWidth1", 0), 0);
    EXPECT_FALSE(reg.ReadString("Positions", "Messages Sent", "").empty());
    TMailboxForm* again = Window(2);
    EXPECT_EQ(again->Viewer->GetColumnWidth(2), 150);
    EXPECT_EQ(again->Viewer->GetColumnWidth(5), 210);
    // A reopened mailbox 2 takes back its own widths, while mailbox 1 keeps its own.
    EXPECT_NE(Window(1)->Viewer->GetColumnWidth(2), 150);
}

TEST_F(ReadingWindowsTest, ViewShowsHeaderAndTextWithFullHeadersOffAndOn)
{
    Add(1, {"hello", 'U', {"From: Ann Smith <ann@example.org>", "Subject: hello", "", "Dear Bob,", "", "bye"}});
    // Flag 'R' leaves this message out of the unread count, so the count is 1 before viewing.
    Add(1, {"no blank line", 'R', {"From: a@b", "Subject: x"}});
    TMailboxForm* w = Window(1);
    EXPECT_EQ(Unread("m0"), 1);
    // Row 1 is the older message, "hello", which is message number 1.
    TViewMailForm* v = View(w, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), "hello");
    EXPECT_EQ(v->From->text(), "Ann Smith <ann@example.org>");
    EXPECT_EQ(v->ToLabel->text(), "bob@example.org");
    EXPECT_EQ(v->Subject->text(), "hello");
    EXPECT_EQ(v->Date->text(), "Mon, 1 Jan 2001");
    // Without full headers the view shows only the lines after the first blank line.
    EXPECT_EQ(v->Memo->Lines(), (std::vector<std::string>{"Dear Bob,", "", "bye"}));
    EXPECT_EQ(v->Memo->toPlainText(), "Dear Bob,\n\nbye");
    EXPECT_TRUE(v->AttachmentPanel->isHidden());
    // Enter opens the focused row too; the open window is brought forward.
    Key(w->Viewer->List(), Qt::Key_Return);
    EXPECT_EQ(window->ActiveChild(), v);
    EXPECT_EQ(w->Viewer->MessageWindows().size(), 1u);
    // Read: the flag and the unread count follow.
    window->Mailbox->SetCurrentMailBoxNumber(1);
    window->Mailbox->SetMsg_Number(1);
    EXPECT_EQ(window->Mailbox->Msg_Flag, 'V');
    EXPECT_EQ(Unread("m0"), 0);

    Settings.Options.FullHeaders = true;
    // Redisplaying the same message picks up the changed header setting and shows all six stored
    // lines.
    v->WMShowMessage(1, 1);
    EXPECT_EQ(v->Memo->Lines().front(), "From: Ann Smith <ann@example.org>");
    EXPECT_EQ(v->Memo->Lines().size(), 6u);

    Settings.Options.FullHeaders = false;
    v->ShowPreviousMessage(); // the row above: the newer message
    EXPECT_EQ(v->windowTitle(), "no blank line");
    // A message with no blank line has no body, so the view shows no lines. Its 'R' flag is kept.
    EXPECT_TRUE(v->Memo->Lines().empty());
    window->Mailbox->SetCurrentMailBoxNumber(1);
    window->Mailbox->SetMsg_Number(2);
    EXPECT_EQ(window->Mailbox->Msg_Flag, 'R');
}

TEST_F(ReadingWindowsTest, SavedWithItsHeaderConvertedTextIsLabelledAsWhatItIs)
{
    Add(1, {"russian",
            'U',
            {"From: a@b", "Subject: russian", "Content-Type: text/plain;", "\tformat=flowed; charset=\"koi8-r\"", "",
             "\xf4\xc5\xcb\xd3\xd4"}});
    Add(1, {"plain", 'U', {"From: a@b", "Subject: plain", "Content-Type: text/plain; charset=us-ascii", "", "text"}});
    Settings.Options.FullHeaders = true;
    // Full headers on, so SaveLines below includes the header block.
    TViewMailForm* v = View(Window(1), 1);
    ASSERT_NE(v, nullptr);
    v->WMShowMessage(1, 1);
    // The window shows the header as received; the saved lines' label says what their bytes are.
    EXPECT_EQ(v->Memo->Lines().at(3), "\tformat=flowed; charset=\"koi8-r\"");
    EXPECT_EQ(v->SaveLines(), (std::vector<std::string>{"From: a@b", "Subject: russian", "Content-Type: text/plain;",
                                                        "\tformat=flowed; charset=\"utf-8\"", "", "Текст"}));
    // A body left as it was keeps its label.
    v->WMShowMessage(1, 2);
    EXPECT_EQ(v->SaveLines().at(2), "Content-Type: text/plain; charset=us-ascii");
    Settings.Options.FullHeaders = false;
    v->WMShowMessage(1, 1);
    // With headers off, only the converted body is saved, and no header line with a label comes
    // along.
    EXPECT_EQ(v->SaveLines(), std::vector<std::string>{"Текст"});
}

// A delete of several rows reaches every window at once: both mailbox
// windows count again, the view of a deleted message closes, and the view of
// a kept one still steps from its own message.
TEST_F(ReadingWindowsTest, DeletingSeveralRowsKeepsTheCountsAndTheViewWindowsRight)
{
    for (const char* s : {"m1", "m2", "m3", "m4", "m5", "m6"})
        Add(1, {s});
    // Message numbers run from 1 at the oldest, so row r here is message 6 - r. Row 2 is m4,
    // number 4, and row 3 is m3.
    TMailboxForm* w = Window(1); // newest on top: m6 m5 m4 m3 m2 m1
    TViewMailForm* kept = View(w, 2);
    QPointer<TViewMailForm> gone = View(w, 3);
    ASSERT_EQ(kept->windowTitle(), "m4");
    ASSERT_EQ(gone->windowTitle(), "m3");
    TMailboxForm* trash = Window(3);
    // Deletes every second row. m6, m4 and m2 stay, and the trash window must count the three
    // deleted messages too.
    Select(w, {1, 3, 5}); // m5 m3 m1
    w->DeleteSelectedMessages();
    // Runs the pending deleteLater calls, so the QPointer to the closed view is cleared before it
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Count(1), 3);
    EXPECT_EQ(Count(3), 3);
    EXPECT_EQ(w->MessageCount->text(), " 3 message(s)");
    EXPECT_EQ(trash->MessageCount->text(), " 3 message(s)");
    EXPECT_TRUE(gone.isNull());
    // m4 is renumbered from 4 to 2, since m2 and m4 are now the two oldest. Next steps to the
    // older m2, and two steps back reach m6.
    EXPECT_EQ(kept->MessageNumber, 2);
    kept->ShowNextMessage();
    EXPECT_EQ(kept->windowTitle(), "m2");
    kept->ShowPreviousMessage();
    kept->ShowPreviousMessage();
    EXPECT_EQ(kept->windowTitle(), "m6");
}

TEST_F(ReadingWindowsTest, ViewOfASentMessageShowsItsOwnFromAndToLines)
{
    // The index fields set by Add hold the fixed sender and recipient. The view of a sent message
    // must still take From and To from the message text.
    Add(2, {"with", 'U', {"From: Me <me@example.org>", "To: You <you@example.org>", "", "text"}});
    Add(2, {"without", 'U', {"Subject: none", "", "text"}});
    TMailboxForm* w = Window(2);
    TViewMailForm* v = View(w, 1);
    EXPECT_EQ(v->From->text(), "Me <me@example.org>");
    EXPECT_EQ(v->ToLabel->text(), "You <you@example.org>");
    // Goes to the newer message, which has no From or To line, so both labels are empty.
    v->ShowPreviousMessage();
    EXPECT_EQ(v->From->text(), "");
    EXPECT_EQ(v->ToLabel->text(), "");
}

TEST_F(ReadingWindowsTest, ViewDeleteMovesToTrashAndInTheTrashOffersToEmptyIt)
{
    Add(1, {"doomed"});
    TViewMailForm* v = View(Window(1), 0);
    QPointer<TViewMailForm> watch = v;
    // The view is the active child here, so Delete acts on it. It moves the message to the trash
    // and closes the view through deleteLater.
    window->DeleteBtnClick();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Count(1), 0);
    EXPECT_EQ(Count(3), 1);
    EXPECT_TRUE(watch.isNull());

    TViewMailForm* t = View(Window(3), 0);
    answers = {mrNo};
    t->DeleteMessage();
    // The trash question for a single message, answered No and then Yes. Only Yes removes the
    // message.
    EXPECT_EQ(Asked().back(),
              "You are trying to delete a message that are already marked for deletion.\r\r"
              "Would you like to permanently empty the whole trash can?\r");
    EXPECT_EQ(Count(3), 1);
    answers = {mrYes};
    t->DeleteMessage();
    EXPECT_EQ(Count(3), 0);
}

TEST_F(ReadingWindowsTest, FilingToTheMailboxItIsInDoesNothing)
{
    Add(1, {"keep"});
    TViewMailForm* v = View(Window(1), 0);
    // Row 0 is the message's own mailbox. Filing there asks nothing and moves nothing.
    transferRow = 0;
    MessageService::ClearMessages();
    v->FileMessage();
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(Count(1), 1);
    transferRow = 2;
    window->FileBtnClick(); // routed to the active view window
    EXPECT_EQ(Count(1), 0);
    EXPECT_EQ(Count(3), 1);
}

TEST_F(ReadingWindowsTest, AViewFiledAwayGivesTheFrontBackToItsMailboxWindow)
{
    Add(1, {"file me"});
    // Opened first, so the pending mailbox window sits behind the received one.
    Window(4); // Pending Messages behind
    TMailboxForm* received = Window(1);
    TViewMailForm* v = View(received, 0);
    ASSERT_TRUE(v);
    transferRow = 2;
    v->FileMessage(); // the moved message's view closes
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Count(3), 1);
    // After the view closes, its own mailbox window, not the pending one, must be active and on
    // top. StackingOrder puts the topmost window last.
    EXPECT_EQ(window->ActiveChild(), received);
    const auto stack = window->MdiArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back()->widget(), received);
}

TEST_F(ReadingWindowsTest, AClosedMailboxWindowTakesItsViewsWithIt)
{
    Add(1, {"one"});
    Add(1, {"two"});
    Window(4);
    TMailboxForm* received = Window(1);
    Select(received, {0, 1});
    // Opens views for both selected rows, and the last one opened ends up in front.
    received->Viewer->OpenSelectedMessages();
    QPointer<QWidget> view = window->ActiveChild();
    ASSERT_TRUE(qobject_cast<TViewMailForm*>(view.data()));
    received->CloseWindow();
    Settle();
    // Settles and flushes deferred deletes twice, so a deletion posted during the first flush also
    // runs before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
    TChildForm* active = window->ActiveChild();
    ASSERT_TRUE(active);
    // With mailbox 1's window and its views gone, the pending mailbox window must become active.
    EXPECT_EQ(active->MailboxNumber(), 4);
}

TEST_F(ReadingWindowsTest, SaveAsTextWritesThePlainTextShown)
{
    // The body has text that looks like RTF, HTML markup and UTF-8 bytes, all of which must be
    // saved and shown as they are.
    Add(1, {"text", 'U', {"Subject: x", "", "{\\rtf1 not markup}", "<b>nor this</b>", "caf\xc3\xa9"}});
    TViewMailForm* v = View(Window(1), 0);
    chosenFile = Dir() + "saved.txt";
    v->SaveBtn2Click();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].Caption, "Save Message Text");
    EXPECT_EQ(fileRequests[0].Filter, "Text|*.txt");
    // Lines are written joined by CRLF with one after the last line, while the view shows them
    // joined by "\n".
    EXPECT_EQ(ReadFile(chosenFile), "{\\rtf1 not markup}\r\n<b>nor this</b>\r\ncaf\xc3\xa9\r\n");
    EXPECT_EQ(v->Memo->toPlainText(), QString::fromUtf8("{\\rtf1 not markup}\n<b>nor this</b>\ncaf\xc3\xa9"));
}

TEST_F(ReadingWindowsTest, AttachmentSavesByteExactUnderAPlainDefaultName)
{
    std::string bytes;
    // Each byte is i * 7 cut to 8 bits. Since 7 is odd, every run of 256 values holds every byte
    // value, including 0, CR and LF.
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 7);
    // A name with directory parts and a control byte. The suggested save name must keep only
    // "evil.bin".
    const std::int32_t n = AddAttachment("../../etc/evil\x01.bin", "application/octet-stream", bytes);
    Add(1, {"with attachment", 'U', {}, n, n});
    TViewMailForm* v = View(Window(1), 0);
    EXPECT_FALSE(v->AttachmentPanel->isHidden());
    ASSERT_EQ(v->AttachList->count(), 1);
    chosenFile = Dir() + "out.bin";
    v->SaveBtnClick();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].FileName, "evil.bin");
    EXPECT_EQ(ReadFile(chosenFile), bytes);
}

TEST_F(ReadingWindowsTest, ACorruptAttachmentRangeShowsABoundedList)
{
    // An end number of INT32_MAX must still give a list no longer than kMaxEntries.
    Add(1, {"damaged", 'U', {}, 1, 2147483647});
    TViewMailForm* v = View(Window(1), 0);
    EXPECT_EQ(v->AttachList->count(), AttachmentEntry::kMaxEntries);
    // A range whose end is below its start shows a single entry.
    Add(1, {"backwards", 'U', {}, 9, 3});
    v->WMShowMessage(1, 2);
    EXPECT_EQ(v->AttachList->count(), 1);
}

TEST_F(ReadingWindowsTest, AViewerCopyIsRecordedForDeletionAtExit)
{
    const std::int32_t n = AddAttachment("notes.txt", "text/plain", "some notes\r\n");
    Add(1, {"notes", 'U', {}, n, n});
    // A viewer that exits at once, so only the temporary copy is left to check.
    window->Context().MimeTable->SetViewer("text/plain", "/bin/true");
    TViewMailForm* v = View(Window(1), 0);
    v->ViewBtnClick();
    // The copy handed to the viewer is recorded so it can be deleted at exit, and its bytes must
    // match the stored attachment.
    ASSERT_EQ(window->Context().TempFiles.size(), 1u);
    EXPECT_EQ(ReadFile(window->Context().TempFiles[0]), "some notes\r\n");
    EXPECT_TRUE(Asked().empty());
}

TEST_F(ReadingWindowsTest, AnAttachmentWhoseFileWasClearedSaysSoWhenViewed)
{
    const std::int32_t n = AddAttachment("notes.txt", "text/plain", "some notes\r\n");
    Add(1, {"notes", 'U', {}, n, n});
    window->Context().MimeTable->SetViewer("text/plain", "/bin/true");
    // Removes the stored attachment files while the record stays, so the view lists the entry but
    // has no file to copy.
    window->AttachmentManager->ClearStoredFiles();
    TViewMailForm* v = View(Window(1), 0);
    ASSERT_EQ(v->AttachList->count(), 1);
    v->ViewBtn->click();
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_NE(Asked()[0].find("was deleted when the attachment directory was cleared"), std::string::npos)
        << Asked()[0];
    // No copy is made or recorded for an attachment whose file is gone.
    EXPECT_TRUE(window->Context().TempFiles.empty());
}

TEST_F(ReadingWindowsTest, TheSenderButtonAddsTheSenderOnce)
{
    Add(1, {"hi"});
    TViewMailForm* v = View(Window(1), 0);
    const std::int32_t before = window->AddressBook2->NumEntries();
    // The second click must find the sender already in the book and add nothing.
    v->From->click();
    v->From->click();
    ASSERT_EQ(window->AddressBook2->NumEntries(), before + 1);
    TAddressBookEntry e;
    window->AddressBook2->GetEntry(before + 1, e);
    // The display name splits into first and last name, and the address is stored as the home
    // e-mail.
    EXPECT_EQ(e.FirstName, "Ann");
    EXPECT_EQ(e.LastName, "Smith");
    EXPECT_EQ(e.HomeEMail, "ann@example.org");
}

TEST_F(ReadingWindowsTest, AClickedWebLinkStartsTheBrowserWithTheAddressAsOneArgument)
{
    const std::string out = Dir() + "args.txt";
    // The script writes its arguments one per line to a temporary file and then renames it, so the
    // file appears only when complete.
    WriteFile(Dir() + "browser",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + out + ".tmp && mv " + out + ".tmp " + out + "\n");
    ::chmod((Dir() + "browser").c_str(), 0700);
    Settings.Options.Browser = Dir() + "browser";
    Add(1, {"link", 'U', {"Subject: l", "", "see http://example.org/a?b=1 now"}});
    TViewMailForm* v = View(Window(1), 0);
    // Sizes the windows so the view has a real layout and cursorRect gives a usable position.
    window->resize(900, 700);
    v->parentWidget()->resize(600, 400);
    QApplication::processEvents();
    QTextCursor c(v->Memo->document()->findBlockByNumber(0));
    c.setPosition(8);
    // Four pixels right of the cursor puts the click on the glyph after that position, not on the
    // boundary.
    const QPoint at = v->Memo->cursorRect(c).center() + QPoint(4, 0);
    QTest::mouseClick(v->Memo->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 300 && !Exists(out); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(Exists(out));
    // A single output line means the address reached the browser as one argument, with "?" and "="
    // left intact.
    EXPECT_EQ(ReadFile(out), "http://example.org/a?b=1\n");
}

TEST_F(ReadingWindowsTest, ASenderNameWithAnAmpersandIsShownAsItIs)
{
    TNMailBox& box = *window->Mailbox;
    box.SetCurrentMailBoxNumber(1);
    // Stored directly, not through Add, so the sender name holds an ampersand.
    box.Msg_Text = {"From: Tom & Jerry <tj@example.org>", "Subject: amp", "", "x"};
    box.Msg_From = "Tom & Jerry <tj@example.org>";
    box.Msg_Subject = "amp";
    box.Msg_Flag = 'U';
    box.AppendMessage();
    TViewMailForm* v = View(Window(1), 0);
    // Escaped for the button, so no letter becomes a keyboard shortcut.
    EXPECT_EQ(v->From->text(), "Tom && Jerry <tj@example.org>");
    EXPECT_TRUE(v->From->shortcut().isEmpty());
    const std::int32_t before = window->AddressBook2->NumEntries();
    v->From->click();
    ASSERT_EQ(window->AddressBook2->NumEntries(), before + 1);
    TAddressBookEntry e;
    window->AddressBook2->GetEntry(before + 1, e);
    EXPECT_EQ(e.HomeEMail, "tj@example.org");
    // The address book gets the name with a single ampersand, as received.
    EXPECT_EQ(e.FirstName + " " + e.LastName, "Tom & Jerry");
}

TEST_F(ReadingWindowsTest, TheSenderButtonTakesTheFromLineWhenTheIndexCutItAndNeverACutAddress)
{
    const std::string longAddress = "ann.smith.sales.dept@north-america.international-widgets.example";
    const struct {
        const char* name;
        std::string from;
        // Both rows have a From longer than the index field. The view and the sender button must
        // use the whole From line taken from the message text.
        std::string added; // empty: nothing is added, and a box says why
    } rows[] = {
        {"a name that fills the index field",
         "Annabel Theodora Maximiliana Smithson-Worthington of International Widgets <ann@example.org>",
         "ann@example.org"},
        {"an address longer than the book holds", "Ann Smith of Sales <" + longAddress + ">", ""},
    };
    TNMailBox& box = *window->Mailbox;
    for (const auto& r : rows) {
        MessageService::ClearMessages();
        // Empties mailbox 1 on each pass, so the new message is always number 1 and row 0.
        box.EmptyMailBox(1);
        box.SetCurrentMailBoxNumber(1);
        box.Msg_Text = {"From: " + r.from, "Subject: long", "", "x"};
        box.Msg_From = r.from;
        box.Msg_Subject = "long";
        box.Msg_Flag = 'U';
        box.AppendMessage();
        box.SetMsg_Number(1);
        // Reading the message back through the index proves the stored From was cut, so the full
        // value can only come from the text.
        ASSERT_LT(box.Msg_From.size(), r.from.size()) << r.name << ": the index field cuts it";
        TViewMailForm* v = View(Window(1), 0);
        ASSERT_TRUE(v) << r.name;
        EXPECT_EQ(v->From->text().toStdString(), r.from) << r.name;
        const std::int32_t before = window->AddressBook2->NumEntries();
        v->From->click();
        if (r.added.empty()) {
            EXPECT_EQ(window->AddressBook2->NumEntries(), before) << r.name;
            ASSERT_EQ(Asked().size(), 1u) << r.name;
            // A box names the address and its length, instead of adding a cut address that would
            // name someone else.
            EXPECT_NE(Asked()[0].find(longAddress + " is 64 bytes long"), std::string::npos) << Asked()[0];
        } else {
            ASSERT_EQ(window->AddressBook2->NumEntries(), before + 1) << r.name;
            TAddressBookEntry e;
            window->AddressBook2->GetEntry(before + 1, e);
            EXPECT_EQ(e.HomeEMail, r.added) << r.name;
            EXPECT_TRUE(Asked().empty()) << r.name;
        }
        // Closes the view so the next row opens a fresh one.
        v->close();
    }
}

TEST_F(ReadingWindowsTest, EachMenuOfTheBarAndEachWindowItemHasALetterOfItsOwnWithAViewInFront)
{
    Add(1, {"hello", 'U', {}});
    ASSERT_TRUE(View(Window(1), 0));
    // The letter after a single "&", upper-cased; none for a text without one.
    const auto letter = [](const QString& text) {
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&')
                continue;
            if (text[i + 1] != u'&')
                return text[i + 1].toUpper();
            ++i;
        }
        return QChar();
    };
    const auto uniqueLetters = [&](const QList<QAction*>& actions, const std::string& where) {
        std::set<QChar> seen;
        for (QAction* a : actions) {
            // Hidden actions count as having no letter, so only visible items need distinct
            // letters.
            const QChar c = a->isVisible() ? letter(a->text()) : QChar();
            EXPECT_TRUE(c.isNull() || seen.insert(c).second) << where << ": " << a->text().toStdString();
        }
        return seen;
    };
    // The letters must be unique across the bar, and 'M' must be among them.
    EXPECT_TRUE(uniqueLetters(window->menuBar()->actions(), "bar").count(u'M')) << "Alt+M is the Message menu's";
    QMenu* windowMenu = window->Menu("Window1");
    ASSERT_TRUE(windowMenu);
    uniqueLetters(windowMenu->actions(), "Window");
}

TEST_F(ReadingWindowsTest, EscapeAndCtrlF4CloseTheMessageWindowInFront)
{
    Add(1, {"hello", 'U', {}});
    window->activateWindow();
    // The main window must be active, or no widget has focus for the focus checks below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TMailboxForm* w = Window(1);
    // Each key is tried on a newly opened view. The mailbox window must stay active after each
    // close.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_F4)}) {
        QPointer<TViewMailForm> v = View(w, 0);
        ASSERT_TRUE(v);
        // Opened from the list, the window has the keyboard: its text scrolls, Escape closes it.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus, v->Memo) << focus->objectName().toStdString();
        QTest::keySequence(focus, key);
        Settle();
        EXPECT_FALSE(v) << key.toString().toStdString();
        EXPECT_TRUE(window->ActiveChild() == w) << "the mailbox window stays";
    }
    // Ctrl+F4 closes whichever child is in front; Escape leaves a mailbox window.
    w->setFocus();
    // Escape on a mailbox window must leave it open and in front.
    QTest::keyClick(w, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(window->ActiveChild(), w);
}

TEST_F(ReadingWindowsTest, TheViewShowsTheWholeSubjectAndAFoldedSenderWithoutItsBlank)
{
    // Twenty-two Japanese characters: 66 bytes, which the index cuts at 40.
    const std::string subject =
        "\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xa7\xe3\x81\xae\xe4\xbc\x9a\xe8\xad\xb0"
        "\xe3\x81\xae\xe6\x97\xa5\xe7\xa8\x8b\xe3\x81\xa8\xe5\xa0\xb4\xe6\x89\x80"
        "\xe3\x81\xab\xe3\x81\xa4\xe3\x81\x84\xe3\x81\xa6\xe3\x81\xae\xe3\x81\x94"
        "\xe6\xa1\x88\xe5\x86\x85\xe3\x81\xa7\xe3\x81\x99";
    const std::string sender = "\xd0\xa1\xd0\xb5\xd1\x80\xd0\xb3\xd0\xb5\xd0\xb9 <s@k.ru>";
    TNMailBox& box = *window->Mailbox;
    box.SetCurrentMailBoxNumber(1);
    // The From header is folded, so its second line starts with a blank, and the view must drop
    // that blank.
    box.Msg_Text = {"From: ", " =?utf-8?B?0KHQtdGA0LPQtdC5?= <s@k.ru>", "Subject: " + subject, "", "x"};
    box.Msg_From = " " + sender; // as a reader that kept the fold's blank stored it
    box.Msg_Subject = subject;
    box.Msg_Flag = 'U';
    box.AppendMessage();
    box.SetMsg_Number(1);
    // The index cuts the subject. The full subject in the view and the title must therefore come
    // from the message text.
    ASSERT_LT(box.Msg_Subject.size(), subject.size()) << "the index field cuts it";
    TViewMailForm* v = View(Window(1), 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Subject->text().toStdString(), subject);
    EXPECT_EQ(v->windowTitle().toStdString(), subject);
    EXPECT_EQ(v->From->text().toStdString(), sender);
}

TEST_F(ReadingWindowsTest, ViewWithoutAViewerAsksForOneAndStartsItWithTheCopyAsOneArgument)
{
    // A desktop of our own whose default for text/plain writes its arguments to a file.
    const std::string out = Dir() + "opened.txt";
    // Builds a private desktop setup whose default application for text/plain is the opener
    // script, called with the file path.
    std::filesystem::create_directories(Dir() + "xdg/config");
    std::filesystem::create_directories(Dir() + "xdg/data/applications");
    WriteFile(Dir() + "opener",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + out + ".tmp && mv " + out + ".tmp " + out + "\n");
    ::chmod((Dir() + "opener").c_str(), 0700);
    WriteFile(Dir() + "xdg/config/mimeapps.list", "[Default Applications]\ntext/plain=zvkstub.desktop\n");
    WriteFile(Dir() + "xdg/data/applications/zvkstub.desktop",
              "[Desktop Entry]\nType=Application\nName=Stub\nExec=" + Dir() + "opener %f\n");
    struct Env {
        const char* name;
        std::string old;
        bool had;
    } env[] = {{"XDG_CONFIG_HOME", {}, false}, {"XDG_DATA_HOME", {}, false}, {"XDG_DATA_DIRS", {}, false}};
    // Keeps each variable's value and whether it was set at all, so the end of the test can
    // restore or unset it.
    for (auto& e : env) {
        const char* v = std::getenv(e.name);
        e.had = v != nullptr;
        e.old = v ? v : "";
    }
    ::setenv("XDG_CONFIG_HOME", (Dir() + "xdg/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Dir() + "xdg/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (Dir() + "xdg/data").c_str(), 1);

    const std::int32_t n = AddAttachment("notes.txt", "text/plain", "some notes\r\n");
    Add(1, {"notes", 'U', {}, n, n});
    TViewMailForm* v = View(Window(1), 0);
    TMimeManager& table = *window->Context().MimeTable;
    // Cancel: nothing starts and no viewer is stored.
    viewerAnswer.reset();
    // Cancel: the dialog suggested the desktop's default program and opened with the prompt for an
    // undefined type.
    v->ViewBtnClick();
    EXPECT_EQ(suggestedViewer, Dir() + "opener");
    EXPECT_EQ(launchPrompt.rfind("No application has been defined for MIME type text/plain. It is suggested", 0), 0u)
        << launchPrompt;
    // Waits 300 ms to show the cancelled view started nothing.
    QThread::msleep(300);
    EXPECT_FALSE(Exists(out));
    // An empty viewer leaves the type to the desktop's default application.
    viewerAnswer = "";
    v->ViewBtnClick();
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(table.ViewerState("text/plain"), 0);
    ::unlink(out.c_str());
    // The suggested program becomes the type's viewer and gets the copy as its one argument.
    viewerAnswer = Dir() + "opener";
    v->ViewBtnClick();
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(table.ViewerState("text/plain"), 1);
    // Three view attempts gave three recorded copies, one per click, including the cancelled one.
    ASSERT_EQ(window->Context().TempFiles.size(), 3u);
    // The opener got the newest copy's path as its one argument, and that copy holds the
    // attachment's bytes.
    EXPECT_EQ(ReadFile(out), window->Context().TempFiles.back() + "\n");
    EXPECT_EQ(ReadFile(window->Context().TempFiles.back()), "some notes\r\n");
    EXPECT_TRUE(Asked().empty());

    // Puts each variable back as it was, so later tests see the original desktop.
    for (const auto& e : env)
        e.had ? ::setenv(e.name, e.old.c_str(), 1) : ::unsetenv(e.name);
}

TEST_F(ReadingWindowsTest, AViewerChosenForATypeNotInTheTableStartsAndIsKept)
{
    const std::string out = Dir() + "shown.txt";
    // The viewer's path contains a space, so the script quotes its paths and the launch must pass
    // the copy as one argument.
    const std::string viewer = Dir() + "png viewer";
    WriteFile(viewer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    ::chmod(viewer.c_str(), 0700);
    TMimeManager& table = *window->Context().MimeTable;
    // 0 here marks a type the table does not hold.
    ASSERT_EQ(table.IndexOf("image/png"), 0);
    const std::int32_t n = AddAttachment("photo.png", "image/png", "\x89PNG\r\n");
    Add(1, {"a picture", 'U', {}, n, n});
    TViewMailForm* v = View(Window(1), 0);

    viewerAnswer = viewer;
    v->ViewBtnClick();
    EXPECT_EQ(launchPrompt.rfind("No application has been defined for MIME type image/png.", 0), 0u) << launchPrompt;
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_TRUE(Asked().empty()); // no launch failure
    ASSERT_EQ(window->Context().TempFiles.size(), 1u);
    EXPECT_EQ(ReadFile(out), window->Context().TempFiles[0] + "\n");
    // Choosing a viewer for a new type adds a table row with the viewer and the extension taken
    // from the file name.
    EXPECT_EQ(table.ViewerState("image/png"), 1);
    TMimeTypeEntry row;
    table.GetItem(table.IndexOf("image/png"), row);
    EXPECT_EQ(row.Viewer, viewer);
    EXPECT_EQ(row.Extension, "png");

    // Kept: the next view starts it without asking.
    ::unlink(out.c_str());
    launchPrompt.clear();
    // The type now has a viewer, so this view starts it without the dialog and without any
    // message.
    v->ViewBtnClick();
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(launchPrompt, "");
    EXPECT_TRUE(Asked().empty());
}

TEST(MessageTextLinks, WebAndMailAddressesAreFound)
{
    struct Row {
        const char* name;
        const char* line;
        std::vector<std::pair<MessageTextView::Link::Kind, QString>> links;
    } rows[] = {
        {"web", "go to http://example.org/x today", {{MessageTextView::Link::Web, "http://example.org/x"}}},
        {"mail", "write ann@example.org", {{MessageTextView::Link::Mail, "ann@example.org"}}},
        {"mailto", "<mailto:bob@example.org>", {{MessageTextView::Link::Mail, "mailto:bob@example.org"}}},
        {"mail-inside-a-web-address",
         "http://x.org/?to=a@b.org",
         {{MessageTextView::Link::Web, "http://x.org/?to=a@b.org"}}},
        {"www", "see www.example.org/a, today", {{MessageTextView::Link::Web, "www.example.org/a"}}},
        {"www-in-brackets-and-capitals", "(WWW.Example.org).", {{MessageTextView::Link::Web, "WWW.Example.org"}}},
        {"www-after-a-scheme-once", "http://www.example.org", {{MessageTextView::Link::Web, "http://www.example.org"}}},
        {"www-inside-a-mail-address", "ann@www.example.org", {{MessageTextView::Link::Mail, "ann@www.example.org"}}},
        {"www-inside-a-word", "awww.example.org", {}},
        {"no-domain", "user@localhost is no address", {}},
        {"plain", "nothing here", {}},
    };
    // Each row lists every link expected in order. Where one link contains another kind, as a mail
    // address inside a web address, only the outer link is expected.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<MessageTextView::Link::Kind, QString>> found;
        for (const auto& l : MessageTextView::FindLinks(QString::fromUtf8(row.line), 0))
            found.emplace_back(l.Type, l.Text);
        EXPECT_EQ(found, row.links);
    }
}

// The lines of a Latin line, Hangul lines (one wrapping) and a Latin line, as
// the message view and the compose editor show them.
static std::vector<std::string> HangulBetweenLatinLines()
{
    // The fourth line repeats this six times so that it wraps at the 700-pixel width used below.
    const std::string hangul =
        "\xed\x9a\x8c\xec\x9d\x98\xeb\x8a\x94 \xeb\x82\xb4\xec\x9d\xbc\xec\x9e\x85\xeb\x8b\x88\xeb\x8b\xa4";
    return {"Latin line above, with descenders: gjpqy",
            "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94 "
            "\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98 \xeb\x8b\x98",
            hangul,
            // Wraps: its lines follow each other inside one block.
            hangul + " " + hangul + " " + hangul + " " + hangul + " " + hangul + " " + hangul,
            "Latin line below, with capitals: \xc3\x89TAT"};
}

// A block is the room its stored line gets; the glyphs of each of its lines
// stay inside it and keep clear of the glyphs of the line before.
static void ExpectGlyphsInsideTheirLines(QPlainTextEdit& edit)
{
    // The document is walked top to bottom. top is where the next block's box begins, and inks
    // collects each laid-out line's glyph box.
    std::vector<QRectF> inks;
    qreal top = 0;
    int wrapped = 0;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        SCOPED_TRACE(b.blockNumber());
        // The block's bounding rectangle is shifted by the running top, so that rooms stack one
        // below the other.
        const QRectF room = edit.document()->documentLayout()->blockBoundingRect(b).translated(0, top);
        EXPECT_GE(room.top(), top);
        top = room.bottom();
        // The most lines any block was laid out into, so the check at the end proves wrapping
        // happened.
        wrapped = std::max(wrapped, b.layout()->lineCount());
        for (int l = 0; l < b.layout()->lineCount(); ++l) {
            QRectF ink;
            for (const QGlyphRun& run : b.layout()->lineAt(l).glyphRuns()) {
                const auto glyphs = run.glyphIndexes();
                const auto at = run.positions();
                for (qsizetype i = 0; i < glyphs.size(); ++i)
                    ink |= run.rawFont().boundingRect(glyphs[i]).translated(at[i]);
            }
            // Glyph positions are relative to the block, so the ink is moved down by the room's
            // top before the comparisons.
            ink.translate(0, room.top());
            EXPECT_GE(ink.top(), room.top()) << "line " << l;
            EXPECT_LE(ink.bottom(), room.bottom()) << "line " << l;
            if (!inks.empty()) {
                // Each line's glyphs must begin strictly below the previous line's glyphs, across
                // block boundaries too.
                EXPECT_GT(ink.top(), inks.back().bottom()) << "line " << l;
            }
            inks.push_back(ink);
        }
    }
    EXPECT_GE(wrapped, 2);
}

TEST(MessageTextLayout, HangulLinesKeepTheirGlyphsInsideTheirOwnLines)
{
    // Without a Korean font there is no fallback font for these lines, so the test skips.
    if (QFontDatabase::families(QFontDatabase::Korean).isEmpty())
        GTEST_SKIP() << "no Hangul font is installed (Debian: fonts-nanum), so no fallback font can be laid out";
    // The window's own font has no Hangul: those lines are set in a fallback font.
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);
    const std::vector<std::string> lines = HangulBetweenLatinLines();
    {
        SCOPED_TRACE("the message view");
        MessageTextView view;
        view.setFont(font);
        view.resize(700, 300);
        view.SetLines(lines);
        view.show();
        QApplication::processEvents();
        ExpectGlyphsInsideTheirLines(view);
    }
    {
        // A reply quotes the Hangul lines into the compose window's editor.
        SCOPED_TRACE("the compose editor");
        LimitedTextEdit editor;
        editor.setFont(font);
        editor.resize(700, 300);
        QString text;
        // Joins the lines with "\n", so the editor gets one block per line like the view.
        for (const std::string& l : lines)
            text += (text.isEmpty() ? "" : "\n") + QString::fromStdString(l);
        editor.setPlainText(text);
        editor.show();
        QApplication::processEvents();
        ExpectGlyphsInsideTheirLines(editor);
    }
}

TEST_F(ReadingWindowsTest, SeparatorsInsideALineKeepEveryLinkOnItsOwnLine)
{
    // Lines hold a paragraph separator, a line separator, a lone CR and a frame mark.
    const std::string text = ReadFile(std::string(ZVK_TEST_DATA) + "/reading/links-after-separators.txt");
    std::vector<std::string> lines;
    // Splits on CRLF only. A final piece with no CRLF after it is dropped, so the file must end
    // with one.
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 6u);
    MessageTextView view;
    view.SetLines(lines);
    // Separators inside a line must not split it, so there is exactly one block per stored line.
    ASSERT_EQ(view.document()->blockCount(), int(lines.size()));
    EXPECT_EQ(view.document()->findBlockByNumber(2).text(), "plain text that ends in a paragraph separator");
    ASSERT_EQ(view.Links().size(), 2u);
    for (const auto& link : view.Links())
        EXPECT_EQ(view.document()->findBlockByNumber(link.Line).text().mid(link.Start, link.Length), link.Text);
    const auto* real = view.LinkAt(4, 16);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->Text, "http://real.example/ok");
    EXPECT_EQ(view.LinkAt(3, 16), nullptr);
}

TEST(AttachmentEntries, SizeTextAndIcon)
{
    struct SizeRow {
        const char* name;
        std::int32_t bytes;
        const char* text;
    } sizes[] = {{"below-a-K", 1023, "1023"},
                 {"one-K", 1024, "1K"},
                 {"just-below-a-M", 1048575, "1023K"},
                 {"one-M", 1048576, "1M"}};
    for (const auto& r : sizes)
        EXPECT_EQ(AttachmentEntry::SizeText(r.bytes), r.text) << r.name;

    const std::string file = ::testing::TempDir() + "attachment-entry";
    {
        // Creates an empty file so that each record's storage path exists.
        FILE* f = std::fopen(file.c_str(), "w");
        std::fclose(f);
    }
    struct IconRow {
        const char* name;
        const char* type;
        const char* icon;
    } icons[] = {{"image", "image/gif", "MIME_IMAGE"},
                 {"capital-letter", "Image/GIF", ""},
                 {"no-slash", "text", ""},
                 {"message", "message/rfc822", "MIME_MESSAGE"},
                 {"other", "model/x", ""}};
    for (const auto& r : icons) {
        TMIMEAttachment rec;
        rec.ContentType = r.type;
        rec.StoragePath = file;
        const auto e = AttachmentEntry::Describe(rec);
        EXPECT_TRUE(e.Drawn) << r.name;
        EXPECT_EQ(e.Icon, r.icon) << r.name;
        EXPECT_EQ(e.Name, "Name: <none>") << r.name;
    }
    TMIMEAttachment missing;
    missing.StoragePath = TAttachmentManager::kNotFound;
    // A storage path of kNotFound marks a missing file, which is not drawn.
    EXPECT_FALSE(AttachmentEntry::Describe(missing).Drawn);
    std::remove(file.c_str());
}

TEST(SenderEntries, DisplayNamesSplitIntoFirstAndLastName)
{
    struct Row {
        const char* name;
        const char* sender;
        const char* first;
        const char* last;
    } rows[] = {
        {"two-words", "Ann Smith <ann@x.org>", "Ann", "Smith"},
        {"initial-with-point", "John Q. Public <jq@x.org>", "John Q.", "Public"},
        {"initial-without-point", "John Q Public <jq@x.org>", "John Q", "Public"},
        {"address-only", "jq@x.org", "-", "-"},
        {"one-word", "Madonna <m@x.org>", "-", "Madonna"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto e = SenderEntry(r.sender);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->FirstName, r.first);
        EXPECT_EQ(e->LastName, r.last);
    }
    EXPECT_FALSE(SenderEntry("").has_value());
    // An address the book's field holds whole is added; one byte more is not, as cut it names someone else.
    const std::string fits = std::string(TAddressBookEntry::kEMailBytes - 6, 'a') + "@x.org";
    const auto whole = SenderEntry("Ann Smith <" + fits + ">");
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->HomeEMail, fits);
    // fits is kEMailBytes - 6 letters plus the six bytes of "@x.org", exactly kEMailBytes. Adding
    // "b" in front makes it one byte over, so no entry is made.
    EXPECT_FALSE(SenderEntry("Ann Smith <b" + fits + ">").has_value());
}
