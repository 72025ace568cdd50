// The compose window in the running main window: the roads that open it, its
// recipient fields, its menus, "Load from file...", its close query, the
// spelling, thesaurus and setup dialogs, the clickable addresses of its editor
// and its layout.
#include "client/TAddressForm.h"
#include "client/TAttachmentForm.h"
#include "client/LiveSpellHighlighter.h"
#include "client/TMailMainForm.h"
#include "client/TNewMessageForm.h"
#include "platform/FileDescriptor.h"
#include "client/TSpellCheckDialog.h"
#include "client/TSpellSetupDialog.h"
#include "client/TThesaurusDialog.h"
#include "controls/TGrabBar.h"
#include "controls/TqelSmoothBlotter.h"
#include "platform/AppError.h"
#include "store/TWinRegistry.h"
#include "store/views/StatusBitmaps.h"
#include "client/MessageTextView.h"
#include "client/TViewMailForm.h"
#include "client/WindowFactories.h"
#include "platform/TextFile.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "support/BookEntry.h"
#include "support/ClientTestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollArea>
#include <QTest>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <sys/stat.h>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {
using Strings = std::vector<std::string>;

// Each compose window is opened in the running main window. File dialogs are answered with
// pickedFiles, and any modal dialog except "Flash" is rejected unless a test installs its own
// hook. Message answers come from the answers queue used by the tests.
class ComposeWindowTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        AnswerMessagesInTurn();
        // "Flash" dialogs return 1, i.e. accepted; every other dialog is rejected until a test
        // replaces this hook.
        ModalRunner::SetHook([](QDialog* d) { return d->objectName() == "Flash" ? 1 : int(QDialog::Rejected); });
        MessageService::SetFileResponder([this](const FileRequest& r) {
            fileRequests.push_back(r);
            return pickedFiles;
        });
        SeedUser();
        RegisterClientWindows();
        ShowMainWindow();
    }
    std::vector<TChildForm*> Composes() const
    {
        std::vector<TChildForm*> out;
        for (TChildForm* c : window->Children())
            if (c->Kind() == TChildKind::ComposeWindow)
                out.push_back(c);
        return out;
    }
    static void Leave(QLineEdit* field, const QString& text)
    {
        // setText alone does not trigger the form's handling of a field being left. The FocusOut
        // event does, without moving the real focus.
        field->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(field, &out);
    }
    static void Type(TNewMessageForm* f, const QString& text)
    {
        f->Memo1->setPlainText(text);
        // Marked modified as typed text would be, so the close query treats the text as edited.
        f->Memo1->document()->setModified(true);
    }
    static QAction* Item(QMenu* menu, const char* name) { return menu->findChild<QAction*>(name); }
    static QStringList ItemNames(QMenu* menu)
    {
        QStringList names;
        // Separators appear as "-", so a list of names also checks where the separators sit.
        for (QAction* a : menu->actions())
            names << (a->isSeparator() ? "-" : a->objectName());
        return names;
    }
    static QString Selected(TNewMessageForm* f) { return f->Memo1->textCursor().selectedText(); }
    static void SetCaret(TNewMessageForm* f, int start, int end = -1)
    {
        QTextCursor c(f->Memo1->document());
        c.setPosition(start);
        // An end of -1 gives a bare caret at start; otherwise the text from start to end is
        // selected.
        if (end >= 0)
            c.setPosition(end, QTextCursor::KeepAnchor);
        f->Memo1->setTextCursor(c);
    }
    // The middle of character pos of the editor, in its viewport.
    static QPoint PointOf(TNewMessageForm* f, int pos)
    {
        QTextCursor c(f->Memo1->document());
        c.setPosition(pos);
        const QRect r = f->Memo1->cursorRect(c);
        // Two pixels right of the caret's left edge puts the point inside the character rather
        // than on its boundary with the previous one.
        return {r.left() + 2, r.center().y()};
    }
    std::vector<std::string> Said() const
    {
        std::vector<std::string> texts;
        // Every message recorded by MessageService since its last ClearMessages.
        for (const MessageRequest& r : MessageService::Messages())
            texts.push_back(r.Text);
        return texts;
    }

    std::vector<FileRequest> fileRequests;
    // Returned for every file request; empty reads as a cancelled dialog.
    Strings pickedFiles;
};
} // namespace

TEST_F(ComposeWindowTest, TheNewCommandOpensAComposeWindowWithItsFromList)
{
    QAction* item = window->MenuItem("NewMessage1");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(window->Button("NewBtn")->isEnabled());
    Settings.User.RetAddress = "me@ret.org";
    Settings.MultiPOP[2] = {"pop.three.org", "three", ""};
    item->trigger();
    Settle();
    auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), "New Message");
    ASSERT_EQ(f->FromList->count(), 3);
    EXPECT_EQ(f->FromList->itemText(0), "me@ret.org");
    EXPECT_EQ(f->FromList->itemText(2), "three@pop.three.org");
    EXPECT_EQ(f->FromList->currentIndex(), 0);
    // Checks that the window is not laid out narrower than 365 pixels.
    EXPECT_GE(f->minimumSizeHint().width(), 365);
}

TEST_F(ComposeWindowTest, LeavingARecipientFieldResolvesItAgainWhenEdited)
{
    TAddressBookEntry ann = BookEntry("Ann", "Smith", "ann@home.org");
    ann.NickName = "annie";
    window->AddressBook2->AddEntry(ann);
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    // The nickname is typed in capitals and still resolves; the stored entry is the address
    // followed by '|' and the text as typed.
    Leave(f->BccEdt, "ANNIE");
    EXPECT_EQ(f->BccRecipients, Strings{"ann@home.org|ANNIE"});
    // A comma-separated field resolves into one recipient per address.
    Leave(f->ToEdt, "a@x.org, b@y.org");
    EXPECT_EQ(f->ToRecipients, (Strings{"a@x.org", "b@y.org"}));
    // Leaving the field again replaces the list instead of adding to it.
    Leave(f->ToEdt, "c@z.org");
    EXPECT_EQ(f->ToRecipients, Strings{"c@z.org"}) << "an edited field no longer goes to the old recipients";
    Leave(f->ToEdt, "");
    EXPECT_EQ(f->ToRecipients, Strings{});
    // Text that is neither an address nor a known nickname gives no recipient.
    Leave(f->ccEdt, "somebody");
    EXPECT_EQ(f->CcRecipients, Strings{});
}

TEST_F(ComposeWindowTest, TheEditMenuActsOnTheFocusedField)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    // The editor also holds a selection, so a cut that went to the editor would empty it.
    f->Memo1->setPlainText("body text");
    f->Memo1->selectAll();
    f->ToEdt->setText("a@x.org");
    f->ToEdt->selectAll();
    f->ToEdt->setFocus();
    // Settle lets the focus change take effect before it is checked.
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), f->ToEdt);
    QAction* cut = nullptr;
    for (QAction* a : f->Edit1->actions())
        if (a->objectName() == "Cut1")
            cut = a;
    ASSERT_TRUE(cut);
    cut->trigger();
    EXPECT_EQ(f->ToEdt->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "a@x.org");
    EXPECT_EQ(f->Memo1->toPlainText(), "body text") << "the editor is left alone";
}

TEST_F(ComposeWindowTest, LoadFromFileAppendsTheFileAndACancelChangesNothing)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->Memo1->setPlainText("first");
    // pickedFiles is still empty here, so the first merge is cancelled and the text stays as it
    // is.
    window->MenuItem("Mergefromfile1")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), "first") << "cancelled";
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].Caption, "Save Message Text");
    const std::string path = Dir() + "add.txt";
    WriteTextLines(path, {"second", "third"});
    // The file's lines are appended after a line break that separates them from the text already
    // there.
    pickedFiles = {path};
    window->MenuItem("Mergefromfile1")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), "first\nsecond\nthird");
}

TEST_F(ComposeWindowTest, TheEditorHoldsAtMostAMillionCharactersTypedPastedOrLoaded)
{
    // The editor starts each row with 999,990 + 7 = 999,997 characters, three short of this limit.
    const int limit = 1000000;
    const std::string small = Dir() + "small.txt";
    WriteTextLines(small, {"1234"});
    // Each merged after a line break: to the limit exactly, and one past it.
    const std::string fits = Dir() + "fits.txt";
    WriteTextLines(fits, {"12"});
    const std::string oneOver = Dir() + "one-over.txt";
    WriteTextLines(oneOver, {"123"});
    const std::string big = Dir() + "big.txt";
    WriteFile(big, std::string(3 * limit + 3, 'y'));
    struct Row {
        const char* name;
        std::function<void(TNewMessageForm*)> act;
        int length;
        Strings said;
    };
    const std::string refused = "The file is too large: the message editor holds at most 1,000,000 characters.";
    // Typed, pasted and composed text is cut to the three characters that fit, with no message. A
    // loaded file is all or nothing: "12" takes 1 line break + 2 = 3 and fits, "123" would reach
    // 1,000,001 and is refused whole with a message.
    const Row rows[] = {
        {"typed", [](TNewMessageForm* f) { QTest::keyClicks(f->Memo1, "abcde"); }, limit, {}},
        {"typed-over-a-selection",
         [](TNewMessageForm* f) {
             f->Memo1->moveCursor(QTextCursor::Start);
             f->Memo1->moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
             QTest::keyClicks(f->Memo1, "abcde");
         },
         limit,
         {}},
        {"pasted",
         [](TNewMessageForm* f) {
             QApplication::clipboard()->setText("12345");
             f->Memo1->paste();
         },
         limit,
         {}},
        {"typed-through-an-input-method",
         [](TNewMessageForm* f) {
             // An input method commit is the same kind of insertion and is cut the same way.
             QInputMethodEvent composed(QString(), {});
             composed.setCommitString("abcde");
             QApplication::sendEvent(f->Memo1, &composed);
         },
         limit,
         {}},
        {"loaded-to-the-limit",
         [&](TNewMessageForm*) {
             pickedFiles = {fits};
             window->MenuItem("Mergefromfile1")->trigger();
         },
         limit,
         {}},
        {"loaded-one-past-the-limit",
         [&](TNewMessageForm*) {
             pickedFiles = {oneOver};
             window->MenuItem("Mergefromfile1")->trigger();
         },
         limit - 3,
         {refused}},
        {"loaded-past-the-limit",
         [&](TNewMessageForm*) {
             pickedFiles = {small};
             window->MenuItem("Mergefromfile1")->trigger();
         },
         limit - 3,
         {refused}},
        {"too-large-to-read",
         [&](TNewMessageForm*) {
             pickedFiles = {big};
             window->MenuItem("Mergefromfile1")->trigger();
         },
         limit - 3,
         {refused}},
    };
    for (const Row& row : rows) {
        TNewMessageForm* f = OpenCompose();
        ASSERT_TRUE(f);
        // In lines: one paragraph of a million characters takes minutes to lay out.
        f->Memo1->setPlainText(QString("xxxxxxxxx\n").repeated(limit / 10 - 1) + QString(7, 'x'));
        f->Memo1->moveCursor(QTextCursor::End);
        f->Memo1->setFocus();
        MessageService::ClearMessages();
        row.act(f);
        // characterCount includes the document's final paragraph separator, hence the minus one.
        EXPECT_EQ(f->Memo1->document()->characterCount() - 1, row.length) << row.name;
        EXPECT_EQ(Said(), row.said) << row.name;
        // The document is marked unmodified so CloseWindow closes without a close query, and
        // Settle removes the window before the next row opens one.
        f->Memo1->document()->setModified(false);
        f->CloseWindow();
        Settle();
    }
}

TEST_F(ComposeWindowTest, TickingAddSignatureSetsTheOptionForLaterWindows)
{
    Settings.Options.UseSignature = false;
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->AddSig->isChecked());
    // The tick box writes the shared option at once; the later window reads it when it opens.
    f->AddSig->click();
    EXPECT_TRUE(Settings.Options.UseSignature);
    TNewMessageForm* later = OpenCompose();
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->AddSig->isChecked());
    later->AddSig->click();
    EXPECT_FALSE(Settings.Options.UseSignature);
}

TEST_F(ComposeWindowTest, TheCloseQueryKeepsSavesOrDropsTheText)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    Type(f, "draft");
    // Cancel keeps the window and leaves the text marked edited.
    answers = {mrCancel};
    EXPECT_FALSE(f->CanClose());
    EXPECT_TRUE(f->Memo1->document()->isModified());
    answers = {mrYes};
    // A Yes followed by an empty file choice cancels the save dialog.
    EXPECT_FALSE(f->CanClose()) << "a cancelled save dialog keeps the window";
    pickedFiles = {Dir() + "no-such-folder/draft.txt"};
    // The mrOk answers the message about the failed write; the empty queue afterwards shows that
    // message was shown.
    answers = {mrYes, mrOk};
    EXPECT_FALSE(f->CanClose()) << "a file that cannot be written keeps the window";
    EXPECT_TRUE(answers.empty()) << "and is said";
    EXPECT_TRUE(f->Memo1->document()->isModified());
    const std::string path = Dir() + "draft.txt";
    pickedFiles = {path};
    answers = {mrYes};
    EXPECT_TRUE(f->CanClose());
    EXPECT_EQ(ReadTextLines(path), Strings{"draft"});
    // The save dialog offers text files first and all files second.
    EXPECT_EQ(fileRequests.back().Filter, "Text|*.txt|All Files|*.*");
    Type(f, "again");
    // No closes without saving.
    answers = {mrNo};
    EXPECT_TRUE(f->CanClose());
    EXPECT_TRUE(f->CanClose()) << "an unedited window asks nothing";
    EXPECT_TRUE(answers.empty());
}

TEST_F(ComposeWindowTest, CancelAndSendLaterCloseTheWholeWindowAndARefusalKeepsIt)
{
    // Counts MDI frames, so a window that closes while leaving its frame behind would still be
    // counted.
    const auto frames = [this] { return window->MdiArea()->subWindowList().size(); };
    const qsizetype before = frames();
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    Type(f, "draft");
    answers = {mrCancel};
    // The close button goes through the close query; Cancel keeps both the window and its frame.
    f->CloseBtn->click();
    Settle();
    EXPECT_EQ(frames(), before + 1) << "a refused close query keeps the window and its frame";
    answers = {mrNo};
    f->CloseBtn->click();
    Settle();
    EXPECT_EQ(frames(), before) << "no empty frame is left behind";

    f = OpenCompose();
    ASSERT_TRUE(f);
    Leave(f->ToEdt, "friend@example.net");
    Type(f, "later");
    // Send later with a recipient and text closes the window the same way, frame included.
    f->MailLaterBtn->click();
    Settle();
    EXPECT_EQ(frames(), before);
}

TEST_F(ComposeWindowTest, EveryToolBarCaptionFitsItsButton)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    for (QPushButton* b : f->Panel2->findChildren<QPushButton*>()) {
        if (b->text().isEmpty())
            continue;
        // The text must fit with 6 pixels to spare, and each captioned button is at least 58
        // pixels wide.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 6, b->width()) << b->text().toStdString();
        EXPECT_GE(b->width(), 58);
    }
}

TEST_F(ComposeWindowTest, ARefusedCloseQueryCancelsTheShutdown)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    Type(f, "draft");
    answers = {mrCancel};
    // Closing the main window asks each compose window; a Cancel stops the whole close.
    window->close();
    Settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Composes().size(), 1u);
    // Queued for any later close query of this window, so it can close without saving.
    answers = {mrNo};
}

TEST_F(ComposeWindowTest, AProgramEndKeepsEditedTextsInFilesThatTheNextStartNames)
{
    TNewMessageForm* first = OpenCompose();
    ASSERT_TRUE(first);
    Type(first, "first draft");
    TNewMessageForm* second = OpenCompose();
    ASSERT_TRUE(second);
    Type(second, "second draft");
    ASSERT_TRUE(OpenCompose()) << "an untouched window keeps nothing";
    const std::string earlier = ProgramDir() + "unsaved1.txt";
    // Already present before the program ends, so the kept texts must go to other file names.
    WriteTextLines(earlier, {"the user's own file"}); // never overwritten
    const std::size_t asked = MessageService::Messages().size();
    // The end of the program saves the edited texts without any file dialog or question. The loop
    // gives the close up to 15 seconds of event processing.
    window->SignalClose();
    QElapsedTimer clock;
    clock.start();
    while (window->isVisible() && clock.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window->isVisible());
    EXPECT_TRUE(fileRequests.empty()) << "no file dialog";
    EXPECT_EQ(MessageService::Messages().size(), asked) << "no query";
    EXPECT_EQ(ReadTextLines(earlier), Strings{"the user's own file"});
    // The last made closes first.
    const std::string secondPath = ProgramDir() + "unsaved2.txt", firstPath = ProgramDir() + "unsaved3.txt";
    EXPECT_EQ(ReadTextLines(secondPath), Strings{"second draft"});
    EXPECT_EQ(ReadTextLines(firstPath), Strings{"first draft"});
    EXPECT_FALSE(Exists(ProgramDir() + "unsaved4.txt"));

    // The next start lists the kept files in the order they were written.
    ProgramEnd::Reset();
    ShowMainWindow();
    ASSERT_GT(MessageService::Messages().size(), asked);
    const std::string told = MessageService::Messages().back().Text;
    EXPECT_NE(told.find("texts were kept in these files:\r\r" + secondPath + "\r" + firstPath), std::string::npos)
        << told;
    const std::size_t atSecondStart = MessageService::Messages().size();
    // A third start says nothing more, and the files are not deleted.
    window.reset();
    ShowMainWindow();
    EXPECT_EQ(MessageService::Messages().size(), atSecondStart) << "told once";
    EXPECT_TRUE(Exists(firstPath)) << "the files stay";
}

TEST_F(ComposeWindowTest, TheCommandLineAddressOpensAComposeWindowToIt)
{
    const struct {
        const char* name;
        std::string argument;
        const char* to; // null: no window
    } cases[] = {
        {"plain", "ann@x.org", "ann@x.org"},
        {"mailto", "mailto:ann@x.org", "ann@x.org"},
        {"mailto in capitals", "MAILTO:ann@x.org", "ann@x.org"},
        {"mailto further on stays", "ann.mailto:@x.org", "ann.mailto:@x.org"},
        {"no address", "--verbose", nullptr},
    };
    for (const auto& c : cases) {
        const std::size_t before = Composes().size();
        window->CommandLineCompose(c.argument);
        Settle();
        if (!c.to) {
            EXPECT_EQ(Composes().size(), before) << c.name;
            continue;
        }
        ASSERT_EQ(Composes().size(), before + 1) << c.name;
        auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(f->ToEdt->text().toStdString(), c.to) << c.name;
        EXPECT_EQ(f->windowTitle(), "New Message");
    }
}

TEST_F(ComposeWindowTest, AComposeWindowFromAMailLinkOutlivesItsOpenerAndKeepsItsCloseQuery)
{
    // The view window is added as an MDI child of the main window's context, as the program's own
    // views are.
    auto* view = new TViewMailForm(window->Context());
    QMdiSubWindow* frame = window->Context().AddChild(view);
    frame->show();
    Settle();
    ASSERT_TRUE(view->Memo->OnMailLinkClick);
    // The link is given with a mixed-case "Mailto:"; the To field gets the bare address.
    view->Memo->OnMailLinkClick("Mailto:bob@x.org");
    Settle();
    ASSERT_EQ(Composes().size(), 1u);
    // QPointer turns null if the compose window is deleted, which is how its survival is checked
    // below.
    QPointer<TNewMessageForm> f = qobject_cast<TNewMessageForm*>(Composes()[0]);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ToEdt->text(), "bob@x.org");
    Type(f, "typed text");
    frame->close();
    Settle();
    ASSERT_TRUE(f) << "closing the view window leaves the compose window";
    answers = {mrCancel};
    // Closing its own frame still runs the close query; Cancel keeps the window alive.
    f->parentWidget()->close();
    Settle();
    EXPECT_TRUE(f) << "its close query ran and kept it";
    EXPECT_TRUE(answers.empty());
    answers = {mrNo};
}

TEST_F(ComposeWindowTest, TheRecorderButtonStartsTheConfiguredProgramOrSaysWhy)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    std::vector<std::string> texts;
    MessageService::SetMessageResponder([&](const MessageRequest& r) {
        texts.push_back(r.Text);
        return int(mrOk);
    });
    // With no recorder set, the click explains how to configure one instead of starting anything.
    f->RecordBtn->click();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "You have not configured a sound recorder. Use the Setup|Options menu choice to configure one.");
    const std::string marker = Dir() + "started";
    const std::string script = Dir() + "recorder.sh";
    // The script only creates a marker file, so its start can be seen. It must be executable to be
    // started.
    WriteFile(script, "#!/bin/sh\ntouch '" + marker + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    Settings.Options.Recorder = script;
    f->RecordBtn->click();
    EXPECT_EQ(texts.size(), 1u) << "the configured program starts without a word";
    // Up to 200 polls of 10 ms, because the program starts and runs on its own.
    for (int i = 0; i < 200 && !Exists(marker); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(Exists(marker));
    Settings.Options.Recorder = Dir() + "missing-recorder";
    // A configured program that does not exist produces a message naming the path.
    f->RecordBtn->click();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("missing-recorder"), std::string::npos) << texts[1];
}

TEST_F(ComposeWindowTest, LiveSpellMarksMisspeltWordsAndAddresses)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->Memo1->setPlainText("We recieve mail at ann@x.org");
    Settle();
    const auto formatAt = [&](int pos) {
        // Scans the first block's format ranges for one that covers pos, and gives a plain format
        // when none does.
        for (const QTextLayout::FormatRange& r : f->Memo1->document()->firstBlock().layout()->formats())
            if (pos >= r.start && pos < r.start + r.length)
                return r.format;
        return QTextCharFormat();
    };
    EXPECT_EQ(formatAt(4).foreground().color(), QColor(Qt::red)) << "recieve";
    EXPECT_EQ(formatAt(0).foreground().style(), Qt::NoBrush) << "We";
    EXPECT_TRUE(formatAt(20).fontUnderline()) << "the address";
    EXPECT_EQ(formatAt(20).foreground().color(), QColor(Qt::darkGreen));
    QAction* live = nullptr;
    for (QAction* a : f->PopupMenu2->actions())
        if (a->objectName() == "LiveSpell")
            live = a;
    ASSERT_TRUE(live && live->isChecked());
    // Unticking removes the marks and ticking again puts them back, without any edit to the text.
    live->setChecked(false);
    EXPECT_EQ(formatAt(4).foreground().style(), Qt::NoBrush) << "live spell off";
    live->setChecked(true);
    EXPECT_EQ(formatAt(4).foreground().color(), QColor(Qt::red));
}

TEST_F(ComposeWindowTest, TheSpellingCheckChangesIgnoresAndAddsWords)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->Memo1->setPlainText("We recieve mail.\nTeh end of zelvikword.");
    std::vector<QString> shown;
    // The whole check runs inside this one modal call. Change replaces "recieve" and moves on to
    // "Teh", Ignore moves on to "zelvikword", and Add puts it in the user dictionary and ends the
    // dialog.
    ModalRunner::SetHook([&](QDialog* d) {
        auto* s = qobject_cast<TSpellCheckDialog*>(d);
        if (!s)
            return int(QDialog::Rejected);
        shown.push_back(s->WordEdt->text());
        EXPECT_EQ(Selected(f), "recieve") << "the word is shown in the text";
        EXPECT_GT(s->SuggestionsLB->count(), 0);
        EXPECT_LE(s->SuggestionsLB->count(), 50);
        EXPECT_FALSE(s->SuggestionsLB->findItems("receive", Qt::MatchExactly).isEmpty());
        s->ChangeToEdt->setText("receive");
        s->ChangeBtn->click();
        shown.push_back(s->WordEdt->text());
        EXPECT_EQ(Selected(f), "Teh");
        s->IgnoreBtn->click();
        shown.push_back(s->WordEdt->text());
        s->AddBtn->click();
        EXPECT_FALSE(s->isVisible());
        return s->result();
    });
    MessageService::ClearMessages();
    Item(f->PopupMenu2, "Checkdocument1")->trigger();
    EXPECT_EQ(shown, (std::vector<QString>{"recieve", "Teh", "zelvikword"}));
    // Only the changed word differs; ignoring and adding leave the text as it was.
    EXPECT_EQ(f->Memo1->toPlainText(), "We receive mail.\nTeh end of zelvikword.");
    EXPECT_EQ(Said(), std::vector<std::string>{"The spelling check is complete."});

    // The added word is a word now; the ignored one is found again, from the caret or in a selection.
    const auto firstWord = [&](QMenu* menu, const char* item, int start, int end) {
        // Each lookup records the first word the dialog offers and then cancels it.
        SetCaret(f, start, end);
        QString word;
        ModalRunner::SetHook([&](QDialog* d) {
            if (auto* s = qobject_cast<TSpellCheckDialog*>(d))
                word = s->WordEdt->text();
            return int(QDialog::Rejected);
        });
        MessageService::ClearMessages();
        Item(menu, item)->trigger();
        return word;
    };
    // After the change "Teh" spans 17 to 20. A caret at 18 starts the check at the beginning of
    // that word, and the earlier Ignore did not last beyond its own check.
    EXPECT_EQ(firstWord(f->PopupMenu1, "Checkfromcursor2", 18, -1), "Teh") << "from inside the word";
    EXPECT_TRUE(Said().empty()) << "a cancelled check says nothing";
    // From 21 on, the only remaining word is the added "zelvikword", so the check finds nothing
    // and reports that it is complete.
    EXPECT_EQ(firstWord(f->PopupMenu1, "Checkfromcursor2", 21, -1), "") << "past the last misspelt word";
    EXPECT_EQ(Said(), std::vector<std::string>{"The spelling check is complete."});
    // The first line, 0 to 16, is now spelt right. 17 to 38 covers the second line up to its full
    // stop.
    EXPECT_EQ(firstWord(f->PopupMenu1, "Checkselection2", 0, 16), "");
    EXPECT_EQ(firstWord(f->PopupMenu2, "Checkselection1", 17, 38), "Teh");
}

TEST_F(ComposeWindowTest, SendNowSendLaterAttachAndEscapeHaveKeysWhereverTheFocusIs)
{
    const struct {
        const char* name;
        QKeySequence key;
        // A pointer to the button member, so one loop covers all three buttons.
        QPushButton* TNewMessageForm::*button;
    } rows[] = {{"send-now", QKeySequence(Qt::CTRL | Qt::Key_Return), &TNewMessageForm::MailNowBtn},
                {"send-later", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), &TNewMessageForm::MailLaterBtn},
                {"attach", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &TNewMessageForm::AttachBtn}};
    for (const auto& row : rows) {
        for (const bool inEditor : {true, false}) {
            // A window of its own each time: a send may close it.
            QPointer<TNewMessageForm> f = OpenCompose();
            ASSERT_TRUE(f);
            QWidget* focus = inEditor ? static_cast<QWidget*>(f->Memo1) : f->SubjectEdt;
            QPushButton* button = f.data()->*row.button;
            // The tooltip must name the Ctrl shortcut.
            EXPECT_NE(button->toolTip().toStdString().find("Ctrl"), std::string::npos) << row.name;
            int clicks = 0;
            QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
            // The dialog of the row before, never shown, took the activation with it.
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            focus->setFocus();
            QTest::keySequence(focus, row.key);
            EXPECT_EQ(clicks, 1) << row.name << " from " << focus->objectName().toStdString();
            // Only closed if the shortcut itself did not close it.
            if (f)
                f->CloseWindow();
            Settle();
        }
    }
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    ASSERT_EQ(Composes().size(), 1u);
    ASSERT_FALSE(f->Memo1->document()->isModified());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    f->Memo1->setFocus();
    EXPECT_TRUE(f->Memo1->hasFocus());
    QTest::keyClick(f->Memo1, Qt::Key_Escape); // unedited: it closes without asking
    Settle();
    // The message count is printed only if Escape fails to close the window.
    EXPECT_TRUE(Composes().empty()) << Said().size();
}

TEST_F(ComposeWindowTest, EnterInTheThesaurusReplacesWithTheChosenSynonym)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    // Enter where the dialog opens, in the lookup field once its word was looked up, and in the list.
    for (const char* where : {"where it opens", "LookupEdt", "SynonymsLB"}) {
        // The caret at 7 lies inside "happy", so that is the word the dialog opens with.
        f->Memo1->setPlainText("I am happy today");
        SetCaret(f, 7);
        QString chosen;
        ModalRunner::SetHook([&](QDialog* d) {
            auto* t = qobject_cast<TThesaurusDialog*>(d);
            if (!t)
                return int(QDialog::Rejected);
            d->show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            // The control the dialog gives the focus to, or the dialog itself.
            QWidget* target = d->focusWidget() ? d->focusWidget() : d;
            // "where it opens" is no child's name, so for that pass Return goes to the control
            // that already has the focus.
            if (QWidget* named = d->findChild<QWidget*>(where)) {
                named->setFocus();
                target = named;
            }
            if (t->LookupEdt == target)
                QTest::keyClicks(target, "x"), QTest::keyClick(target, Qt::Key_Backspace); // typed, then as it was
            // Read before Return, because Return accepts the dialog and replaces the word with
            // this text.
            chosen = t->ReplaceEdt->text();
            QTest::keyClick(target, Qt::Key_Return);
            d->hide();
            return t->result();
        });
        Item(f->PopupMenu2, "ThesaurusMenu")->trigger();
        EXPECT_NE(chosen, "happy") << where;
        EXPECT_EQ(f->Memo1->toPlainText(), "I am " + chosen + " today") << where;
    }
}

TEST_F(ComposeWindowTest, TheThesaurusReplacesTheWordAtTheCaret)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    // The caret at 7 lies inside "Happy" (5 to 9); the dialog looks the word up as written.
    f->Memo1->setPlainText("I am Happy today");
    SetCaret(f, 7);
    bool onTop = false;
    QStringList synonyms;
    ModalRunner::SetHook([&](QDialog* d) {
        auto* t = qobject_cast<TThesaurusDialog*>(d);
        if (!t)
            return int(QDialog::Rejected);
        EXPECT_EQ(t->windowTitle(), "Thesaurus Lookup:");
        onTop = t->windowFlags() & Qt::WindowStaysOnTopHint;
        EXPECT_EQ(t->LookupEdt->text(), "Happy");
        // Goes through the meanings until one lists "glad" and selects it, which fills ReplaceEdt.
        for (int m = 0; m < t->MeaningsLB->count() && !synonyms.contains("glad"); ++m) {
            t->MeaningsLB->setCurrentRow(m);
            for (int i = 0; i < t->SynonymsLB->count(); ++i)
                synonyms << t->SynonymsLB->item(i)->text();
            const auto glad = t->SynonymsLB->findItems("glad", Qt::MatchExactly);
            if (!glad.isEmpty())
                t->SynonymsLB->setCurrentItem(glad[0]);
        }
        EXPECT_EQ(t->ReplaceEdt->text(), "glad");
        // Return in the lookup field looks up; it replaces nothing.
        t->LookupEdt->setText("joyful");
        // Return in the lookup field runs a new lookup and leaves the dialog open.
        QTest::keyClick(t->LookupEdt, Qt::Key_Return);
        EXPECT_NE(t->result(), int(QDialog::Accepted));
        EXPECT_GT(t->MeaningsLB->count(), 0);
        EXPECT_EQ(t->LookupEdt->text(), "joyful");
        const auto glad = t->SynonymsLB->findItems("glad", Qt::MatchExactly);
        if (!glad.isEmpty())
            t->SynonymsLB->setCurrentItem(glad[0]);
        else
            t->ReplaceEdt->setText("glad");
        t->ReplaceBtn->click();
        return t->result();
    });
    Item(f->PopupMenu2, "ThesaurusMenu")->trigger();
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(synonyms.contains("glad")) << synonyms.join(", ").toStdString();
    EXPECT_EQ(f->Memo1->toPlainText(), "I am glad today");

    ModalRunner::SetHook([](QDialog*) { return int(QDialog::Rejected); });
    // Selects "glad" (5 to 9); the rejected dialog leaves it in place.
    SetCaret(f, 5, 9);
    Item(f->PopupMenu1, "Thesaurus2")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), "I am glad today") << "cancelled";
}

TEST_F(ComposeWindowTest, ThePopUpMenuFollowsTheSelectionAndTicksLiveSpellWithTheSpellingMenu)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    EXPECT_EQ(ItemNames(f->PopupMenu1), QStringList({"Edit2", "-", "Undo2", "Cut2", "Copy2", "Paste2", "Delete2", "-",
                                                     "SelectAll2", "-", "Checkdocument2", "Checkfromcursor2",
                                                     "Checkselection2", "-", "Livespell2", "-", "Thesaurus2"}));
    EXPECT_EQ(ItemNames(f->PopupMenu2), QStringList({"Checkdocument1", "Checkfromcursor1", "Checkselection1", "-",
                                                     "LiveSpell", "-", "Setup1", "-", "ThesaurusMenu"}));
    f->Memo1->setPlainText("some text");
    f->Memo1->setFocus();
    QApplication::clipboard()->clear();
    // Emitting the signal opens the menu just as a right click would, and its items are enabled
    // from the current selection and clipboard.
    emit f->Memo1->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(f->PopupMenu1->isVisible());
    // With no selection and an empty clipboard, cut, paste and checking the selection are
    // disabled.
    EXPECT_FALSE(Item(f->PopupMenu1, "Cut2")->isEnabled());
    EXPECT_FALSE(Item(f->PopupMenu1, "Paste2")->isEnabled());
    EXPECT_FALSE(Item(f->PopupMenu1, "Checkselection2")->isEnabled());
    f->PopupMenu1->hide();
    SetCaret(f, 0, 4);
    QApplication::clipboard()->setText("on the clipboard");
    emit f->Memo1->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(Item(f->PopupMenu1, "Cut2")->isEnabled());
    EXPECT_TRUE(Item(f->PopupMenu1, "Paste2")->isEnabled());
    EXPECT_TRUE(Item(f->PopupMenu1, "Checkselection2")->isEnabled());
    f->PopupMenu1->hide();
    Settle();
    // Cuts "some" (0 to 4) and leaves the caret at 0, where the paste goes.
    Item(f->PopupMenu1, "Cut2")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), " text");
    EXPECT_EQ(QApplication::clipboard()->text(), "some");
    QApplication::clipboard()->setText("pasted");
    Item(f->PopupMenu1, "Paste2")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), "pasted text");
    Item(f->PopupMenu1, "SelectAll2")->trigger();
    Item(f->PopupMenu1, "Delete2")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), "");
    // Select all plus delete can be undone in one step.
    Item(f->PopupMenu1, "Undo2")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), "pasted text");

    QAction* live1 = Item(f->PopupMenu2, "LiveSpell");
    QAction* live2 = Item(f->PopupMenu1, "Livespell2");
    ASSERT_TRUE(live1->isChecked() && live2->isChecked());
    // The two live-spell items share one state: ticking either one changes the other and the
    // highlighter.
    live2->trigger();
    EXPECT_FALSE(live1->isChecked());
    EXPECT_FALSE(f->LiveSpell1->LiveSpell());
    TNewMessageForm* second = OpenCompose();
    ASSERT_TRUE(second && second != f);
    // The choice is carried over to windows opened later.
    EXPECT_FALSE(Item(second->PopupMenu2, "LiveSpell")->isChecked()) << "the choice is kept for later windows";
    Item(second->PopupMenu2, "LiveSpell")->trigger();
    EXPECT_TRUE(second->LiveSpell1->LiveSpell());
}

TEST_F(ComposeWindowTest, TheSetupDialogRemovesWordsFromTheUserDictionary)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->Memo1->setPlainText("zelvikword");
    ModalRunner::SetHook([](QDialog* d) {
        // Adding "zelvikword" during the check puts it in the user dictionary that the setup
        // dialog lists.
        if (auto* s = qobject_cast<TSpellCheckDialog*>(d))
            s->AddBtn->click();
        return d->result();
    });
    Item(f->PopupMenu2, "Checkdocument1")->trigger();
    QStringList listed;
    ModalRunner::SetHook([&](QDialog* d) {
        auto* s = qobject_cast<TSpellSetupDialog*>(d);
        if (!s)
            return int(QDialog::Rejected);
        EXPECT_EQ(s->LanguageCB->currentText(), "en_US");
        for (int i = 0; i < s->UserWordsLB->count(); ++i)
            listed << s->UserWordsLB->item(i)->text();
        s->UserWordsLB->setCurrentRow(0);
        // Removing the only listed word and pressing OK takes it out of the dictionary.
        s->RemoveBtn->click();
        s->OKBtn->click();
        return s->result();
    });
    Item(f->PopupMenu2, "Setup1")->trigger();
    EXPECT_EQ(listed, QStringList{"zelvikword"});
    QString found;
    ModalRunner::SetHook([&](QDialog* d) {
        if (auto* s = qobject_cast<TSpellCheckDialog*>(d))
            found = s->WordEdt->text();
        return int(QDialog::Rejected);
    });
    Item(f->PopupMenu2, "Checkdocument1")->trigger();
    EXPECT_EQ(found, "zelvikword") << "a misspelt word again";
}

TEST_F(ComposeWindowTest, TheAddressAndAttachmentDialogsExchangeWithTheFields)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    Leave(f->ToEdt, "first@x.org");
    Strings given;
    // Field numbers: 1 is To and 3 is Bcc. The dialog receives the current recipients and its
    // entries replace them.
    ModalRunner::SetHook([&](QDialog* d) {
        auto* a = qobject_cast<TAddressForm*>(d);
        if (!a)
            return int(QDialog::Rejected);
        given = a->Entries(1);
        a->SetEntries(1, {"ann@x.org|Ann Smith", "bob@y.org"});
        a->SetEntries(3, {"carl@z.org|Carl"});
        return int(mrOk);
    });
    f->AddBookBtn->click();
    EXPECT_EQ(given, Strings{"first@x.org"});
    EXPECT_EQ(f->ToRecipients, (Strings{"ann@x.org|Ann Smith", "bob@y.org"}));
    // The field shows the text after '|' where there is one, and the bare address where there is
    // not.
    EXPECT_EQ(f->ToEdt->text(), "Ann Smith, bob@y.org");
    EXPECT_EQ(f->BccEdt->text(), "Carl");
    EXPECT_EQ(f->ccEdt->text(), "");
    // The hook empties To but rejects the dialog, and the fields stay as they were.
    ModalRunner::SetHook([](QDialog* d) {
        if (auto* a = qobject_cast<TAddressForm*>(d))
            a->SetEntries(1, {});
        return int(QDialog::Rejected);
    });
    f->AddBookBtn->click();
    EXPECT_EQ(f->ToRecipients.size(), 2u) << "a cancelled dialog changes nothing";

    TSendAttachment picture;
    picture.Name = "cat.gif";
    // The major type is given with a capital letter and still gets the image icon.
    picture.ContentType = "Image/gif";
    picture.FilePath = Dir() + "cat.gif";
    TSendAttachment notes = picture;
    notes.Name = "notes.txt";
    notes.ContentType = "text/plain";
    notes.Description = "my notes";
    notes.FilePath = Dir() + "notes.txt";
    std::size_t offered = 99;
    ModalRunner::SetHook([&](QDialog* d) {
        auto* a = qobject_cast<TAttachmentForm*>(d);
        if (!a)
            return int(QDialog::Rejected);
        offered = a->Attachments().size();
        a->SetAttachments({picture, notes});
        return int(mrOk);
    });
    f->AttachBtn->click();
    // Opened with no attachments, the dialog is then given two, and its OK result hands them back
    // to the form.
    EXPECT_EQ(offered, 0u);
    ASSERT_EQ(f->Attachments.size(), 2u);
    EXPECT_EQ(f->Attachments[0].Description, "") << "the placeholder is only shown, never sent";
    ASSERT_EQ(f->AttachmentsLB->count(), 2);
    // "None" is shown for the empty description but is not stored in it.
    EXPECT_EQ(f->AttachmentsLB->itemText(0), "cat.gif (None)");
    EXPECT_EQ(f->AttachmentsLB->itemText(1), "notes.txt (my notes)");
    EXPECT_EQ(f->AttachmentsLB->currentIndex(), 0);
    EXPECT_EQ(f->AttachmentsLB->itemIcon(0).pixmap(16, 16).toImage(),
              StatusBitmap("MIME_IMAGE").scaled(16, 16).toImage())
        << "the icon of the major type in any case";
    EXPECT_FALSE(f->AttachmentsLB->itemIcon(1).isNull());
    ModalRunner::SetHook([&](QDialog* d) {
        if (auto* a = qobject_cast<TAttachmentForm*>(d))
            offered = a->Attachments().size();
        return int(QDialog::Rejected);
    });
    f->AttachBtn->click();
    // The second opening offers the two current attachments, and the rejected dialog keeps them.
    EXPECT_EQ(offered, 2u);
    EXPECT_EQ(f->AttachmentsLB->count(), 2);
}

TEST_F(ComposeWindowTest, TheEditMenuIsInTheMainMenuBarWhileAComposeWindowIsActive)
{
    // Looks for the Edit1 menu among the main menu bar's entries by object name.
    const auto barHasEdit1 = [&] {
        for (QAction* a : window->menuBar()->actions())
            if (a->menu() && a->menu()->objectName() == "Edit1")
                return true;
        return false;
    };
    const auto barTitles = [&] {
        QStringList titles;
        for (QAction* a : window->menuBar()->actions())
            titles << a->text();
        return titles;
    };
    const QStringList before = barTitles();
    EXPECT_FALSE(barHasEdit1());
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    EXPECT_TRUE(barHasEdit1());
    // Exactly one "&Edit" title, so the merged menu does not appear twice.
    EXPECT_EQ(barTitles().count("&Edit"), 1);
    f->parentWidget()->close();
    Settle();
    EXPECT_FALSE(barHasEdit1());
    // Closing the compose window removes the menu and restores the bar's titles in their old
    // order.
    EXPECT_EQ(barTitles(), before);
}

TEST_F(ComposeWindowTest, ClickedAddressesInTheEditorOpenAComposeWindowOrTheBrowser)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->parentWidget()->resize(600, 500);
    Settle();
    const std::string out = Dir() + "args.txt";
    // The fake browser writes its arguments to a temporary file and moves it onto out, so out
    // appears only once complete.
    WriteFile(Dir() + "browser",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + out + ".tmp && mv " + out + ".tmp " + out + "\n");
    ::chmod((Dir() + "browser").c_str(), 0700);
    Settings.Options.Browser = Dir() + "browser";
    const QString text = "write to mailto:ann@x.org or see www.example.org now";
    f->Memo1->setPlainText(text);
    // The same text is set again through Type so that the window counts as edited and asks its own
    // question when closed.
    Type(f, text);
    Settle();
    const QPoint mail = PointOf(f, int(text.indexOf("ann")));
    // A pointing hand over a link and an I-beam over plain text.
    QTest::mouseMove(f->Memo1->viewport(), mail);
    EXPECT_EQ(f->Memo1->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(f->Memo1->viewport(), PointOf(f, 2));
    EXPECT_EQ(f->Memo1->viewport()->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseClick(f->Memo1->viewport(), Qt::LeftButton, {}, PointOf(f, 2));
    Settle();
    EXPECT_EQ(Composes().size(), 1u) << "a click on plain text";
    QTest::mouseClick(f->Memo1->viewport(), Qt::LeftButton, {}, mail);
    Settle();
    ASSERT_EQ(Composes().size(), 2u);
    auto* opened = qobject_cast<TNewMessageForm*>(window->ActiveChild());
    ASSERT_TRUE(opened && opened != f);
    // The click opens a new window addressed to the link's address, without "mailto:".
    EXPECT_EQ(opened->ToEdt->text(), "ann@x.org");
    EXPECT_EQ(opened->windowTitle(), "New Message");
    Type(opened, "its own text");
    answers = {mrNo};
    // The No answers the closed window's own question; the new window stays open.
    f->parentWidget()->close();
    Settle();
    EXPECT_EQ(Composes().size(), 1u) << "the new window outlives the one whose link was clicked";
    EXPECT_TRUE(answers.empty()) << "the closed one asked its own question";

    f = OpenCompose();
    ASSERT_TRUE(f);
    f->parentWidget()->resize(600, 500);
    f->Memo1->setPlainText(text);
    Settle();
    QTest::mouseClick(f->Memo1->viewport(), Qt::LeftButton, {}, PointOf(f, int(text.indexOf("example"))));
    Settle();
    // Up to 300 polls of 10 ms for the browser to write its arguments.
    for (int i = 0; i < 300 && !Exists(out); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(ReadFile(out), "http://www.example.org\n");
    answers = {mrNo};
}

TEST_F(ComposeWindowTest, TheSplitterSharesTheAreaBetweenTheHeaderAndTheFramedEditor)
{
    // The stored value 0x0000FF comes out as pure red, so its lowest byte is read as red.
    TWinRegistry(ClientContext::SettingsKey()).WriteInteger("Colours", "EditorColour", 0x0000FF);
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Memo1->palette().color(QPalette::Base), QColor(255, 0, 0)) << "the stored editor colour";
    EXPECT_EQ(f->Memo1->parentWidget(), f->Blotter1);
    EXPECT_EQ(f->Blotter1->BorderWidth(), 8);
    f->parentWidget()->resize(600, 520);
    Settle();
    QWidget* area = f->ScrollBox1->widget();
    // The header is 112 pixels high and the grab bar takes the 4 below it, so the framed editor
    // begins at 116 and fills the rest of the box.
    EXPECT_EQ(f->Panel1->height(), 112);
    EXPECT_EQ(f->GrabBar1->geometry(), QRect(0, 112, area->width(), 4));
    EXPECT_EQ(f->Blotter1->geometry(), QRect(0, 116, area->width(), area->height() - 116));
    EXPECT_EQ(f->GrabBar1->WindowA(), f->Panel1);
    EXPECT_EQ(f->GrabBar1->WindowB(), f->Blotter1);
    // Moving the bar to 150 gives the header 150 pixels and starts the editor at 154, reaching the
    // bottom edge.
    f->GrabBar1->SetBounds(QRect(0, 150, area->width(), 4));
    EXPECT_EQ(f->Panel1->height(), 150);
    EXPECT_EQ(f->Blotter1->geometry().top(), 154);
    EXPECT_EQ(f->Blotter1->geometry().bottom(), area->height() - 1);
    // After a resize the header keeps its height and the editor takes up the change.
    f->parentWidget()->resize(700, 560);
    Settle();
    EXPECT_EQ(f->Panel1->height(), 150) << "the header keeps the height the splitter gave it";
    EXPECT_EQ(f->Blotter1->geometry(), QRect(0, 154, area->width(), area->height() - 154));
    f->parentWidget()->resize(200, 200);
    Settle();
    // The box's area does not shrink below its minimum; the scroll box scrolls instead.
    EXPECT_GE(area->width(), 430) << "below its size the box scrolls";

    MessageService::ClearMessages();
    f->HelpBtn->click();
    EXPECT_EQ(Said(), std::vector<std::string>{"Help topic 6 of Zelvikmail32.hlp is not installed."});

    // The frame takes the active caption colour only while its window is the active one.
    const QColor active = f->Blotter1->Color();
    TNewMessageForm* other = OpenCompose();
    ASSERT_TRUE(other && other != f);
    EXPECT_NE(f->Blotter1->Color(), active) << "the caption colour of an inactive window";
    EXPECT_EQ(other->Blotter1->Color(), active);
    // Activating the window again restores the active colour.
    window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(f->parentWidget()));
    Settle();
    EXPECT_EQ(f->Blotter1->Color(), active);
}

TEST_F(ComposeWindowTest, AFailingCloseQueryIsSaidAndKeepsTheProgramOpen)
{
    // A child whose close query throws EAppError.
    struct FailingChild : TChildForm {
        bool fail = true;
        TChildKind Kind() const override { return TChildKind::Other; }
        bool CanClose() override
        {
            if (fail)
                throw EAppError("The question could not be asked.");
            return true;
        }
    };
    auto* child = new FailingChild;
    window->Context().AddChild(child)->show();
    Settle();
    MessageService::ClearMessages();
    // The main window's close catches the error, shows its text and stays open.
    window->close();
    Settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Said(), std::vector<std::string>{"The question could not be asked."});
    // Now the child lets the window close later.
    child->fail = false;
}

namespace {
std::vector<std::string> qtWarnings;
// Keeps only warnings; other message types are dropped.
void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        qtWarnings.push_back(text.toStdString());
}
} // namespace

TEST_F(ComposeWindowTest, TabGoesThroughTheFieldsToTheEditorThenTheToolBarAndTheScrollBoxTakesNoFocus)
{
    // Every link of the tab order is made: a refused one is only said as a warning.
    qtWarnings.clear();
    // Installed only while the window is built, so any refused tab link would be caught as a
    // warning during that time.
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
    TNewMessageForm* f = OpenCompose();
    qInstallMessageHandler(previous);
    ASSERT_TRUE(f);
    for (const std::string& w : qtWarnings)
        EXPECT_EQ(w.find("setTabOrder"), std::string::npos) << w;
    std::vector<QWidget*> stops;
    QWidget* w = f->ToEdt;
    // Follows the focus chain from the To field and keeps the visible descendants that take Tab.
    // The cap of 20 ends the walk if the chain never returns to where it began.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && f->isAncestorOf(w) && w->isVisibleTo(f))
            stops.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f->ToEdt && stops.size() < 20);
    EXPECT_EQ(stops, (std::vector<QWidget*>{f->ToEdt, f->ccEdt, f->BccEdt, f->SubjectEdt, f->Memo1, f->AddBookBtn,
                                            f->AttachBtn, f->RecordBtn, f->SpellBtn, f->MailNowBtn, f->MailLaterBtn,
                                            f->CloseBtn, f->HelpBtn}));
    // Focusing the window puts the focus in its To field.
    EXPECT_EQ(f->focusProxy(), f->ToEdt);
    // A click on a button leaves the focus in the field being typed in.
    EXPECT_EQ(f->MailNowBtn->focusPolicy(), Qt::TabFocus);
}

TEST_F(ComposeWindowTest, AMessageCanBeSentWithTheKeyboardAlone)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), f->ToEdt) << "a new window is typed into at its To field, not "
                                                     << QApplication::focusWidget()->objectName().toStdString();
    // Backwards from the To field: help, close, send later, send now, so four steps reach the send
    // button.
    for (int i = 0; i < 4 && QApplication::focusWidget() != f->MailNowBtn; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        Settle();
    }
    ASSERT_EQ(QApplication::focusWidget(), f->MailNowBtn);
    MessageService::ClearMessages();
    // Space presses the focused button; with no recipient the send is refused with a message.
    QTest::keyClick(f->MailNowBtn, Qt::Key_Space);
    Settle();
    EXPECT_EQ(Said(), std::vector<std::string>{"You must supply at least one recipient"});
}

TEST_F(ComposeWindowTest, WithoutTheConfiguredDictionarySpellingIsOffWithAStatusText)
{
    // The configured language has no dictionary installed.
    WriteFile(ProgramDir() + "zvkspell.cfg", "Language=xx_XX\r\nLiveSpell=1\r\n");
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->Memo1->setPlainText("We recieve mail");
    bool dialog = false;
    ModalRunner::SetHook([&](QDialog*) {
        dialog = true;
        return int(QDialog::Rejected);
    });
    MessageService::ClearMessages();
    // With no dictionary, the check shows no dialog and no message, only a status text.
    Item(f->PopupMenu2, "Checkdocument1")->trigger();
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(Said().empty());
    EXPECT_EQ(window->StatusText(), "Spelling is off: no xx_XX dictionary is installed");
    Item(f->PopupMenu2, "ThesaurusMenu")->trigger();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(window->StatusText(), "The thesaurus is off: no xx_XX thesaurus is installed");
    EXPECT_FALSE(f->LiveSpell1->LiveSpell()) << "nothing is marked";
}

TEST_F(ComposeWindowTest, ASetupOrSignatureThatIsNoFileIsToldOnceAndDoneWithout)
{
    struct Row {
        const char* name;
        std::string path;
        std::function<void(TNewMessageForm*)> use;
    } rows[] = {
        // Opening the window reads the setup for its live marking.
        {"spelling-setup", ProgramDir() + "zvkspell.cfg", [](TNewMessageForm*) {}},
        {"signature", ProgramDir() + "signatur.def",
         [](TNewMessageForm* f) {
             Type(f, "text");
             // Sending later with the signature option on reads the signature file.
             f->MailLaterBtnClick();
         }},
    };
    Settings.Options.UseSignature = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A named pipe sits where the file should be, so the path exists but is not a regular
        // file.
        ASSERT_EQ(::mkfifo(row.path.c_str(), 0600), 0);
        MessageService::ClearMessages();
        // Two rounds: the problem is told once, and the second round goes on without the file and
        // without a message.
        for (int round = 0; round < 2; ++round) {
            TNewMessageForm* f = OpenCompose();
            ASSERT_TRUE(f);
            Leave(f->ToEdt, "bob@example.org");
            row.use(f);
        }
        EXPECT_EQ(Said(), Strings{NotRegularFileText(row.path)});
        // Going on without the file leaves the signature option set.
        EXPECT_TRUE(Settings.Options.UseSignature) << "the setting stays for when the file is back";
        ::unlink(row.path.c_str());
    }
}
