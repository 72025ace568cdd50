// Reply, forward, redirect and edit pending in the running main window: from
// a view window, from a mailbox window's selected rows and from the main
// window's Reply pop-up, each filling a compose window.
#include "client/TMailMainForm.h"
#include "client/TMailboxForm.h"
#include "client/TNewMessageForm.h"
#include "client/TViewMailForm.h"
#include "client/WindowFactories.h"
#include "client/EditorLines.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"
#include "store/views/NMailboxViewer.h"
#include "store/views/TMBCustomListBox.h"
#include "support/ClientTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace {
using Strings = std::vector<std::string>;

// Drives the reply, forward, redirect and edit-pending commands of the running main window and
// checks the compose windows they open. Stored describes one message, and Add writes it through
// the main window's TNMailBox by setting the Msg_ fields of the current mailbox before
// AppendMessage. The reading helpers go through that same object, so each of them moves its
// current mailbox and message number. Composes lists compose windows in creation order, so tests
// index the oldest as 0. Mailboxes are numbered from 1, with 3 read as the trash and 4 as the
// pending mailbox. The two long values are longer than the index keeps, as the cut-field test
// asserts.
const std::string kLongSubject = "Minutes of the meeting on the budget for the next year";
const std::string kLongFrom = "Annabel Smithson-Worthington <annabel.smithson-worthington@department.example.org>";

// One message to store: the index fields, the stored lines and an attachment range. Received
// messages leave the range at 0 to 0; the pending tests pass an inclusive range, so 7 to 8 names
// two records and 5 to 5 one.
struct Stored {
    std::string from, subject, date;
    Strings text;
    std::int32_t attachStart = 0, attachEnd = 0;
};

class ReplyCommandsTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        AnswerMessagesInTurn();
        // Each modal dialog is answered at once so none waits for a user: one named Flash returns
        // 1, and any other is rejected.
        ModalRunner::SetHook([](QDialog* d) { return d->objectName() == "Flash" ? 1 : int(QDialog::Rejected); });
        SeedUser();
        RegisterClientWindows();
        ShowMainWindow();
    }

    void Add(int mailbox, const Stored& m)
    {
        TNMailBox& box = *window->Mailbox;
        box.SetCurrentMailBoxNumber(mailbox);
        box.Msg_Text = m.text;
        box.Msg_From = m.from;
        box.Msg_To = "me@example.org";
        box.Msg_Subject = m.subject;
        box.Msg_Date = m.date;
        box.Msg_Flag = 'U';
        box.Msg_AttachStart = m.attachStart;
        box.Msg_AttachEnd = m.attachEnd;
        box.AppendMessage();
    }
    // A received message from name <address> with two body lines.
    void AddReceived(const std::string& name, const std::string& subject)
    {
        const std::string from = name + " <" + name + "@example.org>";
        Add(1, {from,
                subject,
                "Mon, 1 Jun 2026 10:00:00 +0200",
                {"From: " + from, "Subject: " + subject, "", "Hello from " + name, "Bye"}});
    }
    std::vector<TNewMessageForm*> Composes() const
    {
        std::vector<TNewMessageForm*> out;
        // CreationOrder keeps the indexes stable: the window opened first is element 0, whichever
        // is active.
        for (QMdiSubWindow* sub : window->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (auto* c = qobject_cast<TNewMessageForm*>(sub->widget()))
                out.push_back(c);
        return out;
    }
    // MDI frames whose window has gone.
    int EmptyFrames() const
    {
        // Deferred deletes run first, so a window closed by deleteLater is gone before its frame
        // is counted as empty.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
            n += sub->widget() == nullptr;
        return n;
    }
    // Reads the flag of message n, counted from 1, and leaves the shared mailbox pointed at that
    // message.
    char Flag(int mailbox, int n)
    {
        window->Mailbox->SetCurrentMailBoxNumber(mailbox);
        window->Mailbox->SetMsg_Number(n);
        return window->Mailbox->Msg_Flag;
    }
    // Also leaves the shared mailbox's current mailbox set to the one counted.
    int Count(int mailbox)
    {
        window->Mailbox->SetCurrentMailBoxNumber(mailbox);
        return window->Mailbox->CurrentMailBoxMessages();
    }
    static Strings Text(TNewMessageForm* c) { return EditorLines(c->Memo1); }
    static std::string Field(QLineEdit* e) { return e->text().toStdString(); }
    // The item name of the view window's menus or of the main window's Reply pop-up.
    static void Trigger(QWidget* owner, const char* name) { owner->findChild<QAction*>(name)->trigger(); }
    // Opens queued for editing (leaving queuedWhileEdited in the pending
    // mailbox), adds a line, and ends the program by a signal; box then reads
    // the mailboxes as the program left them.
    void EditQueuedUntilASignal(const Stored& queued, int queuedWhileEdited, TNMailBox& box)
    {
        Add(4, queued);
        // Viewing the pending row opens it for editing; Settle(5) gives the compose window time to
        // appear.
        View(Window(4), 0);
        Settle(5);
        ASSERT_EQ(Composes().size(), 1u);
        Composes()[0]->Memo1->appendPlainText("one more line");
        // queuedWhileEdited is 0 when the queued copy left mailbox 4 as the edit began and 1 when
        // it stayed queued.
        ASSERT_EQ(Count(4), queuedWhileEdited);
        // The program end is requested as a signal would, then the main window is closed with the
        // edit still open.
        ProgramEnd::Request();
        ASSERT_TRUE(CloseMainWindow(*window));
        // A separate TNMailBox reads the files as the program left them; mailbox n of the tests is
        // entry m(n-1) of this list.
        box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
        box.SetMailBoxDirectory(ProgramDir() + "mailbox/");
    }
    std::vector<std::string> Asked() const
    {
        std::vector<std::string> out;
        for (const auto& m : MessageService::Messages())
            out.push_back(m.Text);
        return out;
    }
};

} // namespace

TEST_F(ReplyCommandsTest, AReplyFromTheViewWindowQuotesTheShownTextAndFlagsTheMessage)
{
    // With quoting on, the reply begins with an attribution line built from the stored date and
    // sender, then an empty line, then each body line prefixed by "> ".
    Settings.Options.AddTextToReply = true;
    AddReceived("ann", "Lunch");
    TViewMailForm* view = View(Window(1), 0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->findChild<QAction*>("Reply1")->isEnabled());
    Trigger(view, "Reply1");
    ASSERT_EQ(Composes().size(), 1u);
    TNewMessageForm* c = Composes()[0];
    EXPECT_EQ(window->ActiveChild(), c);
    EXPECT_EQ(c->windowTitle(), "Reply To Message");
    EXPECT_EQ(Field(c->SubjectEdt), "Re: Lunch");
    EXPECT_EQ(Field(c->ToEdt), "ann");
    // Recipients are kept as address|name entries while the field shows the name only.
    EXPECT_EQ(c->ToRecipients, (Strings{"ann@example.org|ann"}));
    EXPECT_EQ(Text(c), (Strings{"On Mon, 1 Jun 2026 10:00:00 +0200 ann <ann@example.org> wrote:", "",
                                "> Hello from ann", "> Bye"}));
    EXPECT_FALSE(c->Memo1->isReadOnly());
    // The filled-in text counts as unmodified, which is why Cancel below closes the reply without
    // asking.
    EXPECT_FALSE(c->Memo1->document()->isModified());
    EXPECT_TRUE(c->Attachments.empty());
    // Replying from the view window changes message 1's flag from 'U' to 'R'.
    EXPECT_EQ(Flag(1, 1), 'R');
    // The recipient is given: typing goes to the top of the text.
    EXPECT_EQ(c->focusProxy(), c->Memo1);
    EXPECT_EQ(c->Memo1->textCursor().position(), 0);

    // The pop-up twin, without quoting.
    Settings.Options.AddTextToReply = false;
    // Reply2 is the same command in the view window's pop-up menu; with quoting off the reply text
    // is empty.
    Trigger(view->ViewerMenu, "Reply2");
    ASSERT_EQ(Composes().size(), 2u);
    EXPECT_EQ(Text(Composes()[1]), Strings{});
    // Cancel closes an untouched reply without asking, and its frame with it.
    Composes()[1]->CloseBtn->click();
    Settle(5);
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(Composes().size(), 1u);
    EXPECT_EQ(EmptyFrames(), 0);
}

TEST_F(ReplyCommandsTest, TheMainWindowsReplyPopUpGoesToTheActiveReadingWindow)
{
    // The subject already starts with "Re:", so the reply below must not add a second prefix.
    AddReceived("ann", "Re: Lunch");
    TMailboxForm* box = Window(1);
    EXPECT_TRUE(window->Button("ReplyButton")->isEnabled());
    QMenu* popup = window->Button("ReplyButton")->menu();
    ASSERT_NE(popup, nullptr);
    // With only the mailbox window open, the pop-up acts on its selected row.
    Select(box, {0});
    Trigger(popup, "Forward1");
    ASSERT_EQ(Composes().size(), 1u);
    EXPECT_EQ(Composes()[0]->windowTitle(), "Forward Message");
    // A mailbox window leaves the flag alone.
    EXPECT_EQ(Flag(1, 1), 'U');

    // Opening the view makes it the active reading window for the next pop-up command.
    TViewMailForm* view = View(box, 0);
    Trigger(popup, "Reply1");
    ASSERT_EQ(Composes().size(), 2u);
    EXPECT_EQ(Field(Composes()[1]->SubjectEdt), "Re: Lunch");
    // The reply just opened became the active child, so the view's frame is activated again for
    // the pop-up to address it.
    window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
    Trigger(popup, "Redirect1");
    ASSERT_EQ(Composes().size(), 3u);
    EXPECT_EQ(Composes()[2]->windowTitle(), "Redirect Message");
    EXPECT_EQ(Flag(1, 1), 'R');
    // With a compose window active the pop-up does nothing.
    Trigger(popup, "Reply1");
    EXPECT_EQ(Composes().size(), 3u);
}

TEST_F(ReplyCommandsTest, ForwardAndRedirectFromTheViewWindow)
{
    AddReceived("ann", "Lunch");
    TViewMailForm* view = View(Window(1), 0);
    Trigger(view, "Forward1");
    TNewMessageForm* f = Composes().back();
    // A forward from the view window starts with an empty line, then "Original Sender:", the
    // sender as "name: address", and the body without its header lines.
    EXPECT_EQ(Field(f->SubjectEdt), "FWD: Lunch");
    EXPECT_EQ(Field(f->ToEdt), "");
    EXPECT_TRUE(f->ToRecipients.empty());
    EXPECT_EQ(f->focusProxy(), f->ToEdt) << "a forward starts at its empty To field";
    EXPECT_EQ(Text(f), (Strings{"", "Original Sender:", "ann: ann@example.org", "Hello from ann", "Bye"}));
    EXPECT_EQ(Flag(1, 1), 'R') << "a forward from the view window flags the message";

    // The forward window is now active, so the view is activated again before redirecting.
    window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
    Trigger(view, "Redirect1");
    TNewMessageForm* r = Composes().back();
    // A redirect keeps the subject unchanged and its text read-only, and carries the original
    // sender in two separate fields.
    EXPECT_EQ(Field(r->SubjectEdt), "Lunch");
    EXPECT_TRUE(r->Memo1->isReadOnly());
    EXPECT_EQ(Text(r), (Strings{"Hello from ann", "Bye"}));
    EXPECT_EQ(r->RedirectSenderName, "ann");
    EXPECT_EQ(r->RedirectSenderAddress, "ann@example.org");
}

TEST_F(ReplyCommandsTest, TwoRedirectWindowsKeepTheirOwnSenders)
{
    AddReceived("ann", "first");
    AddReceived("bob", "second");
    TMailboxForm* box = Window(1);
    // One command redirects both rows, each into its own window.
    Select(box, {0, 1});
    Trigger(box->PopupMenu1, "Redirectselectedmessages1");
    const auto c = Composes();
    ASSERT_EQ(c.size(), 2u);
    // Newest first: bob's row, then ann's.
    EXPECT_EQ(c[0]->RedirectSenderAddress, "bob@example.org");
    EXPECT_EQ(c[1]->RedirectSenderAddress, "ann@example.org");
    EXPECT_EQ(c[1]->RedirectSenderName, "ann");
    // From a mailbox window the redirected text starts with the empty line that ends the stored
    // header, unlike the view window's redirect.
    EXPECT_EQ(Text(c[1]), (Strings{"", "Hello from ann", "Bye"}));
    EXPECT_TRUE(c[1]->Memo1->isReadOnly());
}

TEST_F(ReplyCommandsTest, AMailboxWindowAnswersEverySelectedRowInTheOrderShown)
{
    Settings.Options.AddTextToReply = true;
    for (const char* n : {"ann", "bob", "cy"})
        AddReceived(n, std::string("about ") + n);
    TMailboxForm* box = Window(1);
    // An empty selection gives a message box and opens nothing.
    Select(box, {});
    Trigger(box->PopupMenu1, "Reply1");
    EXPECT_EQ(Asked(), Strings{"There are no mailbox items selected."});
    EXPECT_TRUE(Composes().empty());
    // Rows 0 and 2 show cy and ann, the newest first, so the windows open in that order.
    Select(box, {0, 2});
    Trigger(box->PopupMenu1, "Reply1");
    const auto c = Composes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(Field(c[0]->SubjectEdt), "Re: about cy");
    EXPECT_EQ(Field(c[1]->SubjectEdt), "Re: about ann");
    // The mailbox window's quote starts at the empty line that ends the header.
    EXPECT_EQ(Text(c[1]), (Strings{"On Mon, 1 Jun 2026 10:00:00 +0200 ann <ann@example.org> wrote:", "", "> ",
                                   "> Hello from ann", "> Bye"}));
    Select(box, {1});
    // A mailbox-window forward keeps the header-ending empty line, so two empty lines come before
    // the body.
    Trigger(box->PopupMenu1, "Forwardselectedmessages1");
    EXPECT_EQ(Text(Composes().back()),
              (Strings{"Original Sender:", "bob: bob@example.org", "", "", "Hello from bob", "Bye"}));
    // None of the mailbox-window commands changed a flag.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Flag(1, n), 'U');
}

TEST_F(ReplyCommandsTest, CutIndexFieldsAreTakenFromTheStoredLines)
{
    // Subject and sender are longer than the index stores; re-reading the message below shows the
    // index holding shorter values.
    Add(1, {kLongFrom, kLongSubject, "d", {"From: " + kLongFrom, "Subject: " + kLongSubject, "", "x"}});
    TMailboxForm* box = Window(1);
    window->Mailbox->SetCurrentMailBoxNumber(1);
    window->Mailbox->SetMsg_Number(1);
    ASSERT_LT(window->Mailbox->Msg_Subject.size(), kLongSubject.size());
    ASSERT_LT(window->Mailbox->Msg_From.size(), kLongFrom.size());
    Select(box, {0});
    // The reply takes the full subject and sender from the stored From and Subject lines, not from
    // the cut index fields.
    Trigger(box->PopupMenu1, "Reply1");
    EXPECT_EQ(Field(Composes().back()->SubjectEdt), "Re: " + kLongSubject);
    EXPECT_EQ(Composes().back()->ToRecipients,
              (Strings{"annabel.smithson-worthington@department.example.org|Annabel Smithson-Worthington"}));
    TViewMailForm* view = View(box, 0);
    Trigger(view, "Forward1");
    EXPECT_EQ(Field(Composes().back()->SubjectEdt), "FWD: " + kLongSubject);
}

namespace {
// A queued message as sending later stores it, with a signature.
Stored Queued(std::int32_t attachStart = 0, std::int32_t attachEnd = 0)
{
    // The lines as stored for a message queued by Send later: two To lines (one without a name),
    // cc and Bcc, other header lines, an empty line, two body lines and a signature of " ", "-- "
    // and "Me".
    return {"me@example.org",
            kLongSubject,
            "Mon, 1 Jun 2026 10:00:00 +0000",
            {"From: Me <me@example.org>", "To: Ann <ann@example.org>", "To: bob@example.org <>",
             "cc: Cy <cy@example.org>", "Bcc: Dee <dee@example.org>", "Date: Mon, 1 Jun 2026 10:00:00",
             "Subject: " + kLongSubject, "Organization: ", "X-Mailer: Qorv Mail 2.0", "", "Dear all,", "see you.", " ",
             "-- ", "Me"},
            attachStart,
            attachEnd};
}
} // namespace

TEST_F(ReplyCommandsTest, APendingMessageOpensForEditingWithItsRecipientsAndWithoutHeaderLines)
{
    // Header lines are kept out of the edit window even with full headers on.
    Settings.Options.FullHeaders = true;
    Settings.Options.UseSignature = true;
    WriteFile(ProgramDir() + "signatur.def", "-- \r\nMe\r\n");
    // Six other records come first, so the two added next get numbers 7 and 8, which the queued
    // message names.
    for (int i = 0; i < 6; ++i) {
        TMIMEAttachment rec;
        rec.FileName = "other" + std::to_string(i);
        window->AttachmentManager->AddAttachment(rec);
    }
    const std::int32_t first = [&] {
        std::int32_t n = 0;
        for (const char* name : {"a.txt", "b.pdf"}) {
            TMIMEAttachment rec;
            rec.FileName = name;
            rec.ContentType = "text/plain";
            rec.StoragePath = ProgramDir() + name;
            WriteFile(rec.StoragePath, "x");
            const std::int32_t got = window->AttachmentManager->AddAttachment(rec);
            // Keeps the number of the first of the two records: n is 0 only until the first call
            // returns 7.
            n = n ? n : got;
        }
        return n;
    }();
    ASSERT_EQ(first, 7);
    Add(4, Queued(7, 8));
    TViewMailForm* view = View(Window(4), 0);
    ASSERT_NE(view, nullptr);
    Settle(5);
    ASSERT_EQ(Composes().size(), 1u);
    TNewMessageForm* c = Composes()[0];
    EXPECT_EQ(c->windowTitle(), "Edit Pending Message");
    EXPECT_EQ(Field(c->SubjectEdt), kLongSubject);
    // The To line with an empty name gives a bare address entry, and the field shows the address.
    EXPECT_EQ(c->ToRecipients, (Strings{"ann@example.org|Ann", "bob@example.org"}));
    EXPECT_EQ(Field(c->ToEdt), "Ann, bob@example.org");
    EXPECT_EQ(c->CcRecipients, (Strings{"cy@example.org|Cy"}));
    EXPECT_EQ(Field(c->ccEdt), "Cy");
    EXPECT_EQ(c->BccRecipients, (Strings{"dee@example.org|Dee"}));
    EXPECT_EQ(Field(c->BccEdt), "Dee");
    EXPECT_EQ(c->FromList->currentText().toStdString(), "me@example.org");
    // Sending adds the signature again; no header line is in the text.
    EXPECT_EQ(Text(c), (Strings{"Dear all,", "see you."}));
    // The text counts as modified, unlike a fresh reply.
    EXPECT_TRUE(c->Memo1->document()->isModified());
    ASSERT_EQ(c->Attachments.size(), 2u);
    EXPECT_EQ(c->Attachments[0].Name, "a.txt");
    EXPECT_EQ(c->Attachments[1].FilePath, ProgramDir() + "b.pdf");
    EXPECT_EQ(c->Attachments[1].Description, "") << "the window's placeholder is no description";
    EXPECT_EQ(c->Attachments[1].Disposition, "Attachment");
    EXPECT_EQ(c->AttachmentsLB->count(), 2);
    // The attachment list shows the file paths, with the first one selected.
    EXPECT_EQ(c->AttachmentsLB->currentText().toStdString(), ProgramDir() + "a.txt");
    // The queued copy went to the trash, which closed the view window.
    EXPECT_EQ(Count(4), 0);
    EXPECT_EQ(Count(3), 1);
    for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
        EXPECT_EQ(qobject_cast<TViewMailForm*>(sub->widget()), nullptr);
    EXPECT_TRUE(Asked().empty());

    // Queued again: the same recipients as first stored, and the signature once; the window goes with its frame.
    c->MailLaterBtn->click();
    Settle(5);
    EXPECT_EQ(EmptyFrames(), 0);
    EXPECT_TRUE(Composes().empty());
    ASSERT_EQ(Count(4), 1);
    window->Mailbox->SetMsg_Number(1);
    window->Mailbox->LoadMessageText();
    const Strings& text = window->Mailbox->Msg_Text;
    // The body starts after the first empty line of the stored text.
    const auto body = std::find(text.begin(), text.end(), std::string());
    ASSERT_NE(body, text.end());
    EXPECT_EQ(Strings(body + 1, text.end()), (Strings{"Dear all,", "see you.", " ", "-- ", "Me"}));
    for (const char* line : {"To: Ann <ann@example.org>", "To: bob@example.org <>", "cc: Cy <cy@example.org>",
                             "Bcc: Dee <dee@example.org>"})
        EXPECT_NE(std::find(text.begin(), body, std::string(line)), body) << line;
}

TEST_F(ReplyCommandsTest, APendingMessageBeingEditedGoesBackToTheQueueWhenASignalEndsTheProgram)
{
    // Its queued copy is in the trash, which the exit empties.
    Settings.AdvOptions.EmptyTrashOnExit = true;
    TNMailBox box;
    // 0: the queued copy left the pending mailbox when the edit began.
    EditQueuedUntilASignal(Queued(), 0, box);
    box.SetCurrentMailBoxNumber(3);
    EXPECT_EQ(box.CurrentMailBoxMessages(), 0) << "the trash was emptied";
    box.SetCurrentMailBoxNumber(4);
    ASSERT_EQ(box.CurrentMailBoxMessages(), 1);
    box.SetMsg_Number(1);
    box.LoadMessageText();
    const Strings& text = box.Msg_Text;
    const auto body = std::find(text.begin(), text.end(), std::string());
    ASSERT_NE(body, text.end());
    // The appended line comes after the signature, which was added back once.
    EXPECT_EQ(Strings(body + 1, text.end()), (Strings{"Dear all,", "see you.", " ", "-- ", "Me", "one more line"}));
    EXPECT_NE(std::find(text.begin(), body, std::string("Bcc: Dee <dee@example.org>")), body);
}

TEST_F(ReplyCommandsTest, APendingMessageWithAMissingAttachmentStaysQueued)
{
    Add(4, Queued(5, 5)); // the store holds no attachment 5
    View(Window(4), 0);
    Settle(5);
    ASSERT_EQ(Composes().size(), 1u);
    // The missing attachment is reported, yet the compose window opens with the text as stored,
    // signature included, and the queued copy stays in mailbox 4.
    EXPECT_EQ(Asked(), Strings{"Error 1: sending pending mail: Please contact Zelvik"});
    EXPECT_TRUE(Composes()[0]->Attachments.empty());
    EXPECT_EQ(Text(Composes()[0]), (Strings{"Dear all,", "see you.", " ", "-- ", "Me"}));
    EXPECT_EQ(Count(4), 1);
    // Repaints do not open it again.
    Settle(5);
    EXPECT_EQ(Composes().size(), 1u);
}

// The queued copy of a message whose attachment could not be taken over stays
// in the queue; the window made from it must not queue it a second time.
TEST_F(ReplyCommandsTest, AStayedQueuedCopyIsReplacedWhenTheEditedMessageIsQueuedAgain)
{
    // Attachment 5 is not in the store, so the queued copy stays in mailbox 4 during the edit.
    Add(4, Queued(5, 5));
    View(Window(4), 0);
    Settle(5);
    ASSERT_EQ(Composes().size(), 1u);
    Composes()[0]->Memo1->appendPlainText("edited");
    Composes()[0]->MailLaterBtn->click();
    Settle(5);
    EXPECT_TRUE(Composes().empty());
    // Queuing again replaces the stayed copy: one message in mailbox 4, ending with the edit, and
    // the old copy in the trash.
    ASSERT_EQ(Count(4), 1) << "queued once";
    window->Mailbox->SetMsg_Number(1);
    window->Mailbox->LoadMessageText();
    EXPECT_EQ(window->Mailbox->Msg_Text.back(), "edited");
    EXPECT_EQ(Count(3), 1) << "the stayed copy went to the trash";
}

TEST_F(ReplyCommandsTest, AStayedQueuedCopyIsNotStoredAgainWhenASignalEndsTheProgram)
{
    TNMailBox box;
    // 1: the copy stays queued while it is edited.
    EditQueuedUntilASignal(Queued(5, 5), 1, box);
    box.SetCurrentMailBoxNumber(4);
    ASSERT_EQ(box.CurrentMailBoxMessages(), 1) << "the queued copy once";
    box.SetMsg_Number(1);
    // The one queued copy is the stored original, still naming attachment 5, not the edit.
    EXPECT_EQ(box.Msg_AttachStart, 5) << "the copy with its attachment";
}

TEST_F(ReplyCommandsTest, AfterAPendingMessageIsEditedTheNextViewOpensNormally)
{
    AddReceived("ann", "Lunch");
    TViewMailForm* first = View(Window(1), 0);
    ASSERT_NE(first, nullptr);
    // Closing the first view stores its position; the test only needs that value to start with "0
    // ".
    first->CloseWindow();
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::string place = TWinRegistry(BuildSettingsKey()).ReadString("Positions", "MessageViewer", "");
    ASSERT_EQ(place.substr(0, 2), "0 ");

    // Its view minimises itself while the message goes to a compose window, and closes as an icon.
    Add(4, Queued());
    View(Window(4), 0);
    Settle(5);
    ASSERT_EQ(Composes().size(), 1u);
    // The minimised pending view closes without overwriting the stored position.
    EXPECT_EQ(TWinRegistry(BuildSettingsKey()).ReadString("Positions", "MessageViewer", ""), place);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TViewMailForm* next = View(Window(1), 0);
    ASSERT_NE(next, nullptr);
    // The next view does not inherit the minimised state.
    EXPECT_FALSE(next->parentWidget()->isMinimized());
}

TEST_F(ReplyCommandsTest, EditPendingNeedsAPendingMessageWithAHeaderBlock)
{
    AddReceived("ann", "Lunch");
    TViewMailForm* view = View(Window(1), 0);
    // Edit pending is disabled for a received message, and calling the handler directly only
    // explains why.
    EXPECT_FALSE(view->EditMessage->isEnabled());
    view->EditMessageClick();
    EXPECT_EQ(Asked(), Strings{"You can only edit pending messages"});
    MessageService::ClearMessages();
    // A pending message whose text has no empty line has no header block to take recipients from.
    Add(4, {"me@example.org", "s", "d", {"To: a@b <a@b>", "no empty line"}});
    View(Window(4), 0);
    Settle(5);
    EXPECT_EQ(Asked(), Strings{"ERROR 2 editing pending. Please contact programmer"});
    EXPECT_TRUE(Composes().empty());
    // No compose window opens and the message stays queued.
    EXPECT_EQ(Count(4), 1);
}
