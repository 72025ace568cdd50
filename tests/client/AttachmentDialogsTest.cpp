// The attachment dialog, the MIME type dialogs and the attachment store
// command, on the running client's own MIME table and attachment store.
#include "client/ClientContext.h"
#include "client/core/SendAttachmentList.h"
#include "client/TAttachmentForm.h"
#include "client/TMailMainForm.h"
#include "client/TMimeEditor.h"
#include "client/TMimeLaunchForm.h"
#include "client/TNewMimeTypeForm.h"
#include "platform/AppError.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "store/TAttachmentManager.h"
#include "store/TMimeManager.h"
#include "support/ClientTestEnvironment.h"

#include <QAction>
#include <QComboBox>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <deque>
#include <functional>
#include <sys/stat.h>

namespace {

// Each dialog and message the client raises is routed through lambdas on this object, which record
// what was asked and answer from the fields below. A test scripts a dialog by setting work, queues
// message answers in answers, and chooses file-dialog results in picked before acting.
class AttachmentDialogsTest : public ClientTestEnvironment {
protected:
    void SetUp() override
    {
        // The hooks are installed after the base set-up and before SeedUser and ShowMainWindow, so
        // anything the main window raises while it starts already meets them.
        ClientTestEnvironment::SetUp();
        // Records every message text, then answers with the front of answers. With an empty queue
        // the answer is mrOk, so a test that queues nothing accepts every message.
        MessageService::SetMessageResponder([this](const MessageRequest& r) {
            shown.push_back(r.Text);
            if (answers.empty())
                return int(mrOk);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        // Each file request is recorded and answered with picked, whatever its kind or caption.
        // With nothing picked the answer is an empty list, which the forms below treat as a
        // cancelled dialog.
        MessageService::SetFileResponder([this](const FileRequest& r) {
            fileRequests.push_back(r);
            return picked;
        });
        // Dialogs named "Flash" are accepted without being recorded or passed to work, so dialogs
        // only lists the dialogs a test asked about. Any other dialog is given to work, or
        // rejected when work is empty.
        ModalRunner::SetHook([this](QDialog* d) {
            if (d->objectName() == "Flash")
                return int(QDialog::Accepted);
            dialogs.push_back(d->objectName().toStdString());
            return work ? work(d) : int(QDialog::Rejected);
        });
        SeedUser();
        ShowMainWindow();
    }

    ClientContext& Context() { return window->Context(); }
    // Dereferences the context's table pointer. It is the same table the forms under test read and
    // write, so changes they make show up here.
    TMimeManager& Table() { return *Context().MimeTable; }

    // Presses the dialog's OK button; its result.
    static int PressOk(QDialog* d)
    {
        // The dialog is never shown; the click alone runs its validation. A press that the dialog
        // refuses leaves result() as it was, which the tests read as QDialog::Rejected.
        d->findChild<QPushButton*>("BitBtn1")->click();
        return d->result();
    }

    // A program that writes each argument it gets on a line of out.
    std::string Recorder(const std::string& out)
    {
        const std::string path = Dir() + "recorder";
        // The arguments go to out.tmp and are then moved onto out, so out appears only once it is
        // complete and WaitFor never reads a half-written file. "$@" puts each argument on its own
        // line, however many spaces or semicolons it holds.
        WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
        ::chmod(path.c_str(), 0700);
        return path;
    }

    bool WaitFor(const std::string& path)
    {
        // Up to 300 polls of 10 ms, about three seconds. The last check stands alone, so a file
        // that appears during the final sleep still counts.
        for (int i = 0; i < 300 && !Exists(path); ++i)
            QThread::msleep(10);
        return Exists(path);
    }

    std::string TableBytes()
    {
        // The table is saved first so the file reflects the rows in memory; byte comparisons of
        // before and after then show exactly which records changed.
        Table().Save();
        return ReadFile(ProgramDir() + "mime.def");
    }

    static std::string Bytes(const TMimeTypeEntry& e)
    {
        const auto b = e.Encode();
        // Turns the encoded record into a std::string so that it can be appended to TableBytes()
        // and compared with it.
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }

    // Consumed from the front, one entry per message; see the responder in SetUp.
    std::deque<int> answers;
    std::vector<std::string> shown;
    std::vector<FileRequest> fileRequests;
    std::vector<std::string> picked;
    std::vector<std::string> dialogs;
    // Runs each recorded dialog in place of its event loop and returns its result; empty means
    // reject.
    std::function<int(QDialog*)> work;
};

TSendAttachment Record(const std::string& path, const std::string& type, const std::string& name,
                       const std::string& description = {})
{
    // Sets only the four fields given. Encoding and Disposition keep their defaults, so equality
    // with a record from the form also checks that those are still the defaults.
    TSendAttachment r;
    r.FilePath = path;
    r.ContentType = type;
    r.Name = name;
    r.Description = description;
    return r;
}

TEST_F(AttachmentDialogsTest, FilesAreAddedDescribedAndRemovedAndTheRecordsComeBackExactly)
{
    TAttachmentForm form(window.get(), Context());
    TSendAttachment queued = Record("/home/ann/plan.doc", "application/msword", "plan.doc");
    queued.Encoding = aeBase64;
    queued.Disposition = "inline";
    // The queued record already holds plan.doc, with a non-default encoding and disposition; it is
    // removed again further down.
    form.SetAttachments({queued});
    EXPECT_FALSE(form.NameEdt->isEnabled()) << "no row is selected yet";
    EXPECT_TRUE(form.NewTypeBtn->isEnabled()) << "the dialog opens with New type";

    // plan.doc is picked a second time. The count of 3 below shows it is not added twice and
    // raises no message.
    picked = {"/home/ann/Photo.JPG", "/home/ann/notes.txt", "/home/ann/plan.doc"};
    form.AddAttachmentBtnClick();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].Type, FileRequest::OpenMany);
    ASSERT_EQ(form.AttList->count(), 3);
    // The last file that was actually added, notes.txt, becomes the current row; the duplicate
    // plan.doc does not take the selection.
    EXPECT_EQ(form.AttList->currentRow(), 2);
    EXPECT_EQ(form.LocationEdt->text(), "/home/ann/notes.txt");
    // The type comes from the table by extension. Photo.JPG turns out as image/jpeg below, so the
    // match ignores letter case.
    EXPECT_EQ(form.MimeTypeLB->currentText(), "text/plain");
    EXPECT_TRUE(form.NameEdt->isEnabled());

    form.NameEdt->setText("My notes");
    form.DescriptionEdt->setText("for the meeting");
    form.MimeTypeLB->setCurrentIndex(form.MimeTypeLB->findText("text/html"));
    // The edited name, description and type are written back to the current row only when this
    // handler runs.
    form.MimeTypeLBChange();

    form.AttList->setCurrentRow(0);
    // Removing row 0 (plan.doc) leaves Photo.JPG and notes.txt with no row selected, which is why
    // the fields are disabled and cleared.
    form.RemoveAttachmentBtnClick();
    EXPECT_EQ(form.AttList->count(), 2);
    EXPECT_FALSE(form.NameEdt->isEnabled());
    EXPECT_FALSE(form.NewTypeBtn->isEnabled()) << "no row is selected after the removal";
    EXPECT_TRUE(form.LocationEdt->text().isEmpty());

    // The edits went to notes.txt alone. Photo.JPG keeps its own name, no description and its
    // looked-up type.
    EXPECT_EQ(form.Attachments(), (std::vector<TSendAttachment>{
                                      Record("/home/ann/Photo.JPG", "image/jpeg", "Photo.JPG"),
                                      Record("/home/ann/notes.txt", "text/html", "My notes", "for the meeting")}));
    EXPECT_TRUE(shown.empty());
}

TEST_F(AttachmentDialogsTest, FilesDroppedOnTheListAreAdded)
{
    TAttachmentForm form(window.get(), Context());
    QMimeData data;
    // Three URLs are dropped: a local file, a remote URL and the same local file again. Only one
    // record results, so non-local URLs are skipped and a repeated path is added once.
    data.setUrls({QUrl::fromLocalFile("/srv/pictures/cat.gif"), QUrl("https://example.org/x.gif"),
                  QUrl::fromLocalFile("/srv/pictures/cat.gif")});
    form.AttListDragDrop(&data);
    EXPECT_EQ(form.Attachments(),
              (std::vector<TSendAttachment>{Record("/srv/pictures/cat.gif", "image/gif", "cat.gif")}));
}

TEST_F(AttachmentDialogsTest, TheFiftyFirstFileIsRefusedWithAMessage)
{
    TAttachmentForm form(window.get(), Context());
    for (int i = 1; i <= 49; ++i)
        form.AddAttachmentFile("/data/f" + std::to_string(i));
    picked = {"/data/f50", "/data/f51", "/data/f52"};
    // Of the three picked files only /data/f50 fits. f51 and f52 are refused with a single
    // message, not one message per file.
    form.AddAttachmentBtnClick();
    EXPECT_EQ(form.Attachments().size(), 50u);
    EXPECT_EQ(form.AttList->count(), 50);
    ASSERT_EQ(shown.size(), 1u) << "told once, not once a file";
    EXPECT_EQ(shown[0], SendAttachmentList::FullText());
    EXPECT_EQ(form.Attachments().back().FilePath, "/data/f50");
}

TEST_F(AttachmentDialogsTest, ARecordWhoseTypeIsNotInTheTableKeepsItsType)
{
    TAttachmentForm form(window.get(), Context());
    form.SetAttachments({Record("/x/model.glb", "model/gltf-binary", "model.glb")});
    form.AttList->setCurrentRow(0);
    // The record's type is not in the combo box, so nothing is selected there.
    EXPECT_EQ(form.MimeTypeLB->currentIndex(), -1);
    form.NameEdt->setText("scene");
    // With no type selected, leaving the fields still stores the new name but keeps the record's
    // own type rather than clearing it.
    form.MimeTypeLBChange();
    EXPECT_EQ(form.Attachments()[0].ContentType, "model/gltf-binary");
    EXPECT_EQ(form.Attachments()[0].Name, "scene");
}

TEST_F(AttachmentDialogsTest, ANewTypeIsDefinedAndSavedInTheTable)
{
    TAttachmentForm form(window.get(), Context());
    form.AddAttachmentFile("/work/build.log");
    // No table row matches .log yet, so the file falls back to application/octet-stream.
    EXPECT_EQ(form.Attachments()[0].ContentType, "application/octet-stream");
    std::string presetMinor, presetExtension;
    work = [&](QDialog* d) {
        auto* f = qobject_cast<TNewMimeTypeForm*>(d);
        presetMinor = f->MinorEdt->text().toStdString();
        presetExtension = f->ExtensionEdt->text().toStdString();
        // Emptying the minor type makes the first OK fail validation; the refusal is the single
        // message checked below.
        f->MinorEdt->clear();
        EXPECT_EQ(PressOk(f), QDialog::Rejected);
        // Index 4 of the major list produces the "text/x-log" type checked below.
        f->MajorLB->setCurrentIndex(4);
        f->MinorEdt->setText("x-log");
        f->DescriptionEdt->setText("Build log");
        return PressOk(f);
    };
    const std::string before = TableBytes();
    form.NewTypeBtnClick();
    EXPECT_EQ(presetMinor, "x-log");
    EXPECT_EQ(presetExtension, "log");
    EXPECT_EQ(shown, std::vector<std::string>{"You must specify a MIME minor type"});
    EXPECT_EQ(form.MimeTypeLB->currentText(), "text/x-log");
    TMimeTypeEntry row;
    row.MimeType = "text/x-log";
    row.Extension = "log";
    row.Description = "Build log";
    // The new row is appended as one encoded record after the unchanged earlier bytes.
    EXPECT_EQ(TableBytes(), before + Bytes(row));
    // The record takes it when its fields are left.
    form.MimeTypeLBChange();
    EXPECT_EQ(form.Attachments()[0].ContentType, "text/x-log");
    // And the next such file gets it at once.
    form.AddAttachmentFile("/work/other.LOG");
    EXPECT_EQ(form.Attachments()[1].ContentType, "text/x-log");
}

TEST_F(AttachmentDialogsTest, ViewingAskForAViewerStoresItAndStartsItWithTheFileAsOneArgument)
{
    const std::string out = Dir() + "args.txt";
    const std::string viewer = Recorder(out);
    // The file name holds spaces and a semicolon. The recorder must receive it back as a single
    // line equal to the whole path, so the name is passed as one argument and not split or run by
    // a shell.
    const std::string file = Dir() + "my notes; rm -rf x.txt";
    WriteFile(file, "notes");
    TAttachmentForm form(window.get(), Context());
    form.AddAttachmentFile(file);
    std::string prompt;
    work = [&](QDialog* d) {
        auto* f = qobject_cast<TMimeLaunchForm*>(d);
        prompt = f->Prompt->text().toStdString();
        // A path that does not exist makes the OK fail with a message, and the dialog stays open
        // for another choice.
        f->ApplicationEdt->setText(QString::fromStdString(Dir() + "no-such-program"));
        EXPECT_EQ(PressOk(f), QDialog::Rejected);
        f->ApplicationEdt->setText(QString::fromStdString(viewer));
        return PressOk(f);
    };
    form.ViewAttachmentBtnClick();
    EXPECT_EQ(dialogs, std::vector<std::string>{"MimeLaunchForm"});
    EXPECT_EQ(prompt.rfind("No application has been defined for MIME type text/plain.", 0), 0u) << prompt;
    EXPECT_EQ(shown, std::vector<std::string>{"An invalid or no application was selected."});
    ASSERT_TRUE(WaitFor(out));
    EXPECT_EQ(ReadFile(out), file + "\n");
    // The chosen viewer is stored in the table row for text/plain, so the next view of that type
    // asks nothing.
    EXPECT_EQ(Table().ViewerState("text/plain"), 1);
    TMimeTypeEntry row;
    Table().GetItem(Table().IndexOf("text/plain"), row);
    EXPECT_EQ(row.Viewer, viewer);

    // Chosen once, it starts at once.
    ::unlink(out.c_str());
    form.ViewAttachmentBtnClick();
    // No second dialog was recorded; the stored viewer started directly.
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(WaitFor(out));
}

TEST_F(AttachmentDialogsTest, TheViewerFieldTakesNoTypingAndDoesNotLookAsIfItDid)
{
    TMimeLaunchForm dialog(nullptr);
    dialog.ApplicationEdt->setText("/usr/bin/viewer");
    dialog.show();
    dialog.ApplicationEdt->setFocus();
    // Typed keys leave the field unchanged: it only shows a path chosen by other means.
    QTest::keyClicks(dialog.ApplicationEdt, "/bin/other");
    EXPECT_EQ(dialog.ApplicationEdt->text(), "/usr/bin/viewer");
    // Its background is the dialog's, not the white of a field that is typed into.
    const QPalette& p = dialog.ApplicationEdt->palette();
    EXPECT_EQ(p.color(QPalette::Base), dialog.palette().color(QPalette::Window));
    // A default QLineEdit has a different base colour, so this check fails if the field looks
    // editable.
    EXPECT_NE(p.color(QPalette::Base), QLineEdit().palette().color(QPalette::Base));
}

TEST_F(AttachmentDialogsTest, CancellingTheViewerDialogStartsNothing)
{
    TAttachmentForm form(window.get(), Context());
    form.AddAttachmentFile(Dir() + "a.gif");
    // Rejecting the dialog must neither store a viewer (ViewerState stays 0) nor show a message.
    work = [](QDialog*) { return int(QDialog::Rejected); };
    form.ViewAttachmentBtnClick();
    EXPECT_EQ(dialogs, std::vector<std::string>{"MimeLaunchForm"});
    EXPECT_EQ(Table().ViewerState("image/gif"), 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(AttachmentDialogsTest, TheEditorRefusesToDeleteABuiltInRowAndDeletesOthersAfterAsking)
{
    TMimeTypeEntry own;
    own.MimeType = "text/x-log";
    own.Extension = "log";
    // A row of the user's own, added at the end of the table, is the only row here that can be
    // deleted.
    Table().AddOrReplace(own);
    const std::int32_t count = Table().Count();
    const std::string before = TableBytes();
    work = [&](QDialog* d) {
        auto* editor = qobject_cast<TMimeEditor*>(d);
        EXPECT_EQ(editor->ListBox->count(), count);
        EXPECT_EQ(editor->ListBox->currentRow(), 0);
        // The sorted list: "application/msword" comes first.
        EXPECT_EQ(editor->MIMEType->text(), "application/msword");
        // The editor opens on application/msword, a built-in row, so this first delete is refused
        // with a message and the count is unchanged.
        editor->DeleteBtnClick();
        EXPECT_EQ(Table().Count(), count);
        // List items are the row's fields joined by '|', so a prefix that ends in '|' selects one
        // type exactly.
        const auto rows = editor->ListBox->findItems("text/x-log|", Qt::MatchStartsWith);
        EXPECT_EQ(rows.size(), 1);
        editor->ListBox->setCurrentItem(rows[0]);
        // The row appended last is numbered count, so the editor numbers rows from 1.
        EXPECT_EQ(editor->SelectedMimeNumber(), count);
        // A No to the question keeps the row; the Yes that follows deletes it.
        answers = {mrNo};
        editor->DeleteBtnClick();
        EXPECT_EQ(Table().Count(), count);
        answers = {mrYes};
        editor->DeleteBtnClick();
        EXPECT_EQ(Table().Count(), count - 1);
        EXPECT_EQ(editor->ListBox->currentRow(), 0);
        editor->Button5->click();
        return editor->result();
    };
    window->findChild<QAction*>("MIMESetup1")->trigger();
    EXPECT_EQ(dialogs, std::vector<std::string>{"MimeEditor"});
    // The three messages are the refusal, the question answered No and the question answered Yes.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "This MIME type is built in and cannot be deleted.");
    EXPECT_EQ(shown[1], "Delete the selected MIME type?");
    // Records have a fixed size of kSize bytes and the deleted row was the last one, so the saved
    // table is the earlier bytes without their final record.
    EXPECT_EQ(TableBytes(), before.substr(0, before.size() - TMimeTypeEntry::kSize));
}

TEST_F(AttachmentDialogsTest, EditingTheDescriptionReplacesARowAndANewExtensionAddsOne)
{
    const std::int32_t count = Table().Count();
    const std::int32_t gif = Table().IndexOf("image/gif");
    TMimeEditor editor(window.get(), Table());
    // Selecting an item alone does not fill the fields; ListBoxClick loads the chosen row into
    // them, as a click would.
    const auto select = [&](const char* start) {
        const auto rows = editor.ListBox->findItems(start, Qt::MatchStartsWith);
        ASSERT_EQ(rows.size(), 1);
        editor.ListBox->setCurrentItem(rows[0]);
        editor.ListBoxClick();
    };
    select("image/gif|");
    EXPECT_EQ(editor.Description->text(), "CIS Graphic Interchange Format");
    std::string major, minor;
    work = [&](QDialog* d) {
        auto* f = qobject_cast<TNewMimeTypeForm*>(d);
        major = f->MajorLB->currentText().toStdString();
        minor = f->MinorEdt->text().toStdString();
        f->DescriptionEdt->setText("Animated pictures");
        return PressOk(f);
    };
    // Changing only the description rewrites the existing gif row in place, so the count stays the
    // same.
    editor.EditBtnClick();
    EXPECT_EQ(major, "image");
    EXPECT_EQ(minor, "gif");
    EXPECT_EQ(Table().Count(), count);
    TMimeTypeEntry row;
    Table().GetItem(gif, row);
    EXPECT_EQ(row.Description, "Animated pictures");

    select("image/gif|");
    work = [&](QDialog* d) {
        // A new extension makes the edit add a row for the same type instead of replacing one: the
        // count grows by one and the new row is numbered count + 1.
        qobject_cast<TNewMimeTypeForm*>(d)->ExtensionEdt->setText("gfx");
        return PressOk(d);
    };
    editor.EditBtnClick();
    EXPECT_EQ(Table().Count(), count + 1);
    Table().GetItem(count + 1, row);
    EXPECT_EQ(row.MimeType, "image/gif");
    EXPECT_EQ(row.Extension, "gfx");
    EXPECT_EQ(editor.SelectedMimeNumber(), count + 1); // the row the edit wrote stays chosen

    // Browse gives the selected row a viewer of the user's choice.
    select("image/gif|gif|");
    picked = {"/usr/bin/imageviewer"};
    // The browsed program becomes this row's viewer and marks it as chosen by the user (UserViewer
    // 1) without adding a row.
    editor.BrowseBtnClick();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].Caption, "Select a viewer application");
    Table().GetItem(gif, row);
    EXPECT_EQ(row.Viewer, "/usr/bin/imageviewer");
    EXPECT_EQ(row.UserViewer, 1);
    EXPECT_EQ(Table().Count(), count + 1);
}

TEST_F(AttachmentDialogsTest, TheRowClickedIsTheRowShownAndActedOnAndStaysChosen)
{
    TMimeEditor editor(window.get(), Table());
    editor.show();
    const auto click = [&](const char* start) {
        const auto rows = editor.ListBox->findItems(start, Qt::MatchStartsWith);
        ASSERT_EQ(rows.size(), 1);
        // The item is scrolled into view first, because visualItemRect is only useful for a
        // visible item.
        editor.ListBox->scrollToItem(rows[0]);
        QTest::mouseClick(editor.ListBox->viewport(), Qt::LeftButton, {},
                          editor.ListBox->visualItemRect(rows[0]).center());
    };
    const auto chosen = [&] {
        const auto selected = editor.ListBox->selectedItems();
        // The type field of the single selected item, or an empty string when zero or several
        // items are selected.
        return selected.size() == 1 ? selected[0]->text().section('|', 0, 0).toStdString() : std::string();
    };

    click("image/gif|");
    EXPECT_EQ(editor.MIMEType->text(), "image/gif");
    EXPECT_EQ(editor.Description->text(), "CIS Graphic Interchange Format");
    picked = {"/usr/bin/imageviewer"};
    // The browse acts on the clicked row, not on row 1, which was current before the click.
    editor.BrowseBtn->click();
    TMimeTypeEntry row;
    Table().GetItem(Table().IndexOf("image/gif"), row);
    EXPECT_EQ(row.Viewer, "/usr/bin/imageviewer");
    Table().GetItem(1, row);
    EXPECT_EQ(row.Viewer, ""); // the first list row, chosen before the click, keeps its own
    EXPECT_EQ(chosen(), "image/gif");
    EXPECT_EQ(editor.MIMEApplication->text(), "/usr/bin/imageviewer");

    click("text/html|");
    EXPECT_EQ(editor.MIMEType->text(), "text/html");
    std::string minor;
    work = [&](QDialog* d) {
        auto* f = qobject_cast<TNewMimeTypeForm*>(d);
        minor = f->MinorEdt->text().toStdString();
        f->DescriptionEdt->setText("Web page");
        return PressOk(f);
    };
    // The edit dialog opens preset from the clicked row (minor "html"), and its result stays
    // selected and shown.
    editor.EditBtn->click();
    EXPECT_EQ(minor, "html");
    Table().GetItem(Table().IndexOf("text/html"), row);
    EXPECT_EQ(row.Description, "Web page");
    EXPECT_EQ(chosen(), "text/html");
    EXPECT_EQ(editor.Description->text(), "Web page");
}

TEST_F(AttachmentDialogsTest, ClearingTheAttachmentDirectoryKeepsTheNumbering)
{
    TAttachmentManager& store = *window->AttachmentManager;
    // The store assigns the number and the storage path; the data is written there just as a
    // received attachment would be.
    const auto receive = [&](const std::string& data) {
        TMIMEAttachment rec;
        rec.FileName = "pic.gif";
        rec.ContentType = "image/gif";
        const std::int32_t n = store.AddAttachment(rec);
        WriteFile(rec.StoragePath, data);
        return n;
    };
    const std::int32_t old = receive("old");
    // Stored files are named "a" followed by their number in the attachment directory.
    const std::string oldFile = store.AttachmentDirectory() + "a" + std::to_string(old);
    QAction* clear = window->findChild<QAction*>("EmptyAttDir");
    ASSERT_TRUE(clear->isEnabled());

    // A No must leave the stored file in place.
    answers = {mrNo};
    clear->trigger();
    EXPECT_TRUE(Exists(oldFile));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "You have selected empty directory.\r\rIf you select the Yes button then\rall your attachments "
              "will be physically\rremoved from your hard disk\r\rAny unsaved attachement will be "
              "lost.\r\rContinue?");

    // A Yes removes the files but keeps the index file.
    answers = {mrYes};
    clear->trigger();
    EXPECT_FALSE(Exists(oldFile));
    EXPECT_TRUE(Exists(store.AttachmentDirectory() + "attach.idx"));
    const std::int32_t fresh = receive("new");
    // The next attachment is numbered one past the cleared one, so numbers are not reused after a
    // clear.
    EXPECT_EQ(fresh, old + 1);
    std::string path;
    // The cleared number no longer has a file and throws, while the new one copies its own data
    // out.
    EXPECT_THROW(store.CopyAttachmentToTemp(old, "gif", path), EInOutError);
    store.CopyAttachmentToTemp(fresh, "gif", path);
    EXPECT_EQ(ReadFile(path), "new");
    ::unlink(path.c_str());
}

} // namespace
