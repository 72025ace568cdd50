// The compose window in the running main window: the roads that open it, its
// recipient fields, its Edit menu, "Load from file..." and its close query.
#include "client/TMailMainForm.h"
#include "client/TNewMessageForm.h"
#include "client/MessageTextView.h"
#include "client/TViewMailForm.h"
#include "client/WindowFactories.h"
#include "platform/TextFile.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "support/BookEntry.h"
#include "support/ClientTestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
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

class ComposeWindowTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        ClientTestEnvironment::SetUp();
        AnswerMessagesInTurn();
        ModalRunner::SetHook([](QDialog* d) { return d->objectName() == "Flash" ? 1 : int(QDialog::Rejected); });
        MessageService::SetFileResponder([this](const FileRequest& r) {
            fileRequests.push_back(r);
            return pickedFiles;
        });
        SeedUser();
        RegisterClientWindows();
        ShowMainWindow();
    }
    TNewMessageForm* OpenCompose()
    {
        window->Button("NewBtn")->click();
        Settle();
        return qobject_cast<TNewMessageForm*>(window->ActiveChild());
    }
    std::vector<TChildForm*> Composes() const
    {
        std::vector<TChildForm*> out;
        for (TChildForm* c : window->Children())
            if (c->Kind() == TChildKind::ComposeWindow)
                out.push_back(c);
        return out;
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    static void Leave(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(field, &out);
    }
    static void Type(TNewMessageForm* f, const QString& text)
    {
        f->Memo1->setPlainText(text);
        f->Memo1->document()->setModified(true);
    }

    std::vector<FileRequest> fileRequests;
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
    Settings.MultiPOP[2] = {"pop.three.org", "three"};
    item->trigger();
    Settle();
    auto* f = qobject_cast<TNewMessageForm*>(window->ActiveChild());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), "New Message");
    ASSERT_EQ(f->FromList->count(), 3);
    EXPECT_EQ(f->FromList->itemText(0), "me@ret.org");
    EXPECT_EQ(f->FromList->itemText(2), "three@pop.three.org");
    EXPECT_EQ(f->FromList->currentIndex(), 0);
    EXPECT_GE(f->minimumSizeHint().width(), 365);
}

TEST_F(ComposeWindowTest, LeavingARecipientFieldResolvesItAgainWhenEdited)
{
    TAddressBookEntry ann = BookEntry("Ann", "Smith", "ann@home.org");
    ann.NickName = "annie";
    window->AddressBook2->AddEntry(ann);
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    Leave(f->BccEdt, "ANNIE");
    EXPECT_EQ(f->BccRecipients, Strings{"ann@home.org|ANNIE"});
    Leave(f->ToEdt, "a@x.org, b@y.org");
    EXPECT_EQ(f->ToRecipients, (Strings{"a@x.org", "b@y.org"}));
    Leave(f->ToEdt, "c@z.org");
    EXPECT_EQ(f->ToRecipients, Strings{"c@z.org"}) << "an edited field no longer goes to the old recipients";
    Leave(f->ToEdt, "");
    EXPECT_EQ(f->ToRecipients, Strings{});
    Leave(f->ccEdt, "somebody");
    EXPECT_EQ(f->CcRecipients, Strings{});
}

TEST_F(ComposeWindowTest, TheEditMenuActsOnTheFocusedField)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    f->Memo1->setPlainText("body text");
    f->Memo1->selectAll();
    f->ToEdt->setText("a@x.org");
    f->ToEdt->selectAll();
    f->ToEdt->setFocus();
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
    window->MenuItem("Mergefromfile1")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), "first") << "cancelled";
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].Caption, "Save Message Text");
    const std::string path = Dir() + "add.txt";
    WriteTextLines(path, {"second", "third"});
    pickedFiles = {path};
    window->MenuItem("Mergefromfile1")->trigger();
    EXPECT_EQ(f->Memo1->toPlainText(), "first\nsecond\nthird");
}

TEST_F(ComposeWindowTest, TheCloseQueryKeepsSavesOrDropsTheText)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    Type(f, "draft");
    answers = {mrCancel};
    EXPECT_FALSE(f->CanClose());
    EXPECT_TRUE(f->Memo1->document()->isModified());
    answers = {mrYes};
    EXPECT_FALSE(f->CanClose()) << "a cancelled save dialog keeps the window";
    pickedFiles = {Dir() + "no-such-folder/draft.txt"};
    answers = {mrYes, mrOk};
    EXPECT_FALSE(f->CanClose()) << "a file that cannot be written keeps the window";
    EXPECT_TRUE(answers.empty()) << "and is said";
    EXPECT_TRUE(f->Memo1->document()->isModified());
    const std::string path = Dir() + "draft.txt";
    pickedFiles = {path};
    answers = {mrYes};
    EXPECT_TRUE(f->CanClose());
    EXPECT_EQ(ReadTextLines(path), Strings{"draft"});
    EXPECT_EQ(fileRequests.back().Filter, "Text|*.txt|All Files|*.*");
    Type(f, "again");
    answers = {mrNo};
    EXPECT_TRUE(f->CanClose());
    EXPECT_TRUE(f->CanClose()) << "an unedited window asks nothing";
    EXPECT_TRUE(answers.empty());
}

TEST_F(ComposeWindowTest, ARefusedCloseQueryCancelsTheShutdown)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    Type(f, "draft");
    answers = {mrCancel};
    window->close();
    Settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Composes().size(), 1u);
    answers = {mrNo};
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
    auto* view = new TViewMailForm(window->Context());
    QMdiSubWindow* frame = window->Context().AddChild(view);
    frame->show();
    Settle();
    ASSERT_TRUE(view->Memo->OnMailLinkClick);
    view->Memo->OnMailLinkClick("Mailto:bob@x.org");
    Settle();
    ASSERT_EQ(Composes().size(), 1u);
    QPointer<TNewMessageForm> f = qobject_cast<TNewMessageForm*>(Composes()[0]);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ToEdt->text(), "bob@x.org");
    Type(f, "typed text");
    frame->close();
    Settle();
    ASSERT_TRUE(f) << "closing the view window leaves the compose window";
    answers = {mrCancel};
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
    f->RecordBtn->click();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "You have not configured a sound recorder. Use the Setup|Options menu choice to configure one.");
    const std::string marker = Dir() + "started";
    const std::string script = Dir() + "recorder.sh";
    WriteFile(script, "#!/bin/sh\ntouch '" + marker + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    Settings.Options.Recorder = script;
    f->RecordBtn->click();
    EXPECT_EQ(texts.size(), 1u) << "the configured program starts without a word";
    for (int i = 0; i < 200 && !Exists(marker); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(Exists(marker));
    Settings.Options.Recorder = Dir() + "missing-recorder";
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
    live->setChecked(false);
    EXPECT_EQ(formatAt(4).foreground().style(), Qt::NoBrush) << "live spell off";
    live->setChecked(true);
    EXPECT_EQ(formatAt(4).foreground().color(), QColor(Qt::red));
}

TEST_F(ComposeWindowTest, CancelClosesTheWindowWithItsFrame)
{
    TNewMessageForm* f = OpenCompose();
    ASSERT_TRUE(f);
    const auto frames = window->MdiArea()->subWindowList().size();
    f->CloseBtn->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), frames - 1);
    EXPECT_TRUE(Composes().empty());
}
