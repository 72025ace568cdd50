/*
 * Drives TMainForm in-process. SetUp replaces its file chooser and error box with hooks, so tests
 * click buttons without a person and record what was asked and reported. Job tests copy a
 * test-data fixture into the scratch folder, hand its path back from the chooser hook, and after
 * the click check the labels, Busy, the buttons and the pair written, read back with PairFile.
 * Zero-delay timers run only once events are processed. They therefore act inside a modal dialog's
 * loop or while a job runs, and the signal and dialog tests rely on this. The tests that clear
 * OnChooseFile or press Help meet the form's own modal boxes, so each one arranges for them to be
 * closed.
 */
#include "converter/window/OpenMailboxDialog.h"
#include "converter/window/TMainForm.h"

#include "PairFile.h"
#include "ScratchEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyle>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::string_literals;

class TMainFormTest : public ScratchEnvironment {
protected:
    // The base SetUp runs first, so the scratch folder exists before any test copies fixtures into
    // it.
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        form = std::make_unique<TMainForm>();
        // The hook records each filter index it is asked for and returns `chosen`. An empty
        // `chosen` is taken as a cancelled choice, which gives "Aborted".
        form->OnChooseFile = [this](int filterIndex) {
            filterIndexes.push_back(filterIndex);
            if (!chosen.empty())
                QTimer::singleShot(0, [this] { busySeen = form->Busy == 1 && !form->Button2->isEnabled(); });
            return chosen;
        };
        form->OnShowError = [this](const std::string& text) { errors.push_back(text); };
        form->show();
    }

    // Copies test data file `name` into the scratch folder under the name `as` and returns the new
    // path.
    std::string Fixture(const std::string& name, const std::string& as)
    {
        WriteFile(Dir() + as, ReadFile(std::string(ZVK_TEST_DATA) + "/converter/" + name));
        return Dir() + as;
    }

    // The window closes from the event loop; false when it was still open after a generous bound.
    bool RunEventsUntilHidden()
    {
        QElapsedTimer timer;
        timer.start();
        // Events are processed in slices of up to 20 ms until the window hides or 20 s pass.
        while (form->isVisible() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !form->isVisible();
    }

    std::string Label(const char* name) { return form->findChild<QLabel*>(name)->text().toStdString(); }
    QPushButton* Button(const char* name) { return form->findChild<QPushButton*>(name); }

    // A fresh form is made for each test in SetUp.
    std::unique_ptr<TMainForm> form;
    std::string chosen;
    std::vector<int> filterIndexes;
    std::vector<std::string> errors;
    bool busySeen = false;
};

TEST_F(TMainFormTest, OpensWithItsControlsAndTexts)
{
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle().toStdString(), "Zelvik Mail mailbox conversion / repair utility");
    // The height must match exactly, but the width may grow, for example to fit the caption.
    EXPECT_EQ(form->height(), 219);
    EXPECT_GE(form->width(), 434) << "never narrower than designed";
    EXPECT_EQ(form->findChild<QGroupBox*>("GroupBox1")->title().toStdString(), "Status:");
    EXPECT_EQ(Label("Label3"), "Status:");
    EXPECT_EQ(Label("StatusLabel"), "Ready");
    EXPECT_EQ(Label("Label2"), "Action : ");
    EXPECT_EQ(Label("Doing"), "None");
    EXPECT_EQ(Label("Label1"), "Messages indexed:");
    EXPECT_EQ(Label("IndexedLabel"), "0");
    // Object names paired with their captions. The "&" in "&Help" marks the mnemonic letter.
    const std::pair<const char*, const char*> buttons[] = {
        {"Button1", "Repair Index"},       {"Button3", "Convert Eudora"}, {"NetscapeBtn", "Convert Netscape"},
        {"PegasusBtn", "Convert Pegasus"}, {"Button2", "Close"},          {"BitBtn1", "&Help"},
    };
    for (const auto& [name, text] : buttons) {
        ASSERT_NE(Button(name), nullptr) << name;
        EXPECT_EQ(Button(name)->text().toStdString(), text);
    }
}

TEST_F(TMainFormTest, OpenDialogHasTheFiltersAndTitle)
{
    // The dialog a job button shows; it is gone again once answered, so that
    // it watches no folder while the job runs.
    form->OnChooseFile = nullptr;
    EXPECT_EQ(form->OpenDialog1, nullptr);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<OpenMailboxDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog, form->OpenDialog1);
        EXPECT_EQ(dialog->objectName().toStdString(), "OpenDialog1");
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Open mailbox file");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->nameFilters(), QStringList({"Zelvik Mail mailbox files (*.mbx)", "Eudora (*.mbx)",
                                                      "Netscape (*)", "Pegasus (*.pmm)", "All files (*)"}));
        // The filter indexes in ButtonCases count from 1 in this list, so Netscape is filter 3 and
        // Pegasus filter 4.
        EXPECT_TRUE(dialog->selectedNameFilter().startsWith("Netscape")) << "the job's filter is chosen";
        dialog->reject();
    });
    Button("NetscapeBtn")->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Label("Doing"), "Aborted");
    EXPECT_EQ(form->OpenDialog1, nullptr);
    EXPECT_EQ(form->findChild<OpenMailboxDialog*>(), nullptr);
}

// Each case gets its own subfolder. When both Inbox and Inbox.mbx exist, the typed name wins. When
// only In.mbx exists, typing "In" opens In.mbx.
TEST_F(TMainFormTest, TheFileTypedIsTheFileOpened)
{
    struct Case {
        const char* Name;
        std::vector<const char*> Files;
        const char* Typed;
        const char* Opened;
    };
    const Case cases[] = {
        {"netscape_folder_without_extension", {"Inbox"}, "Inbox", "Inbox"},
        {"typed_name_exists_beside_its_mbx", {"Inbox", "Inbox.mbx"}, "Inbox", "Inbox"},
        {"extension_completes_a_missing_name", {"In.mbx"}, "In", "In.mbx"},
        {"extension_typed", {"In.mbx"}, "In.mbx", "In.mbx"},
    };
    for (const Case& c : cases) {
        const std::string folder = Dir() + c.Name + "/";
        std::filesystem::create_directory(folder);
        for (const char* f : c.Files)
            WriteFile(folder + f, "From - x\n");
        OpenMailboxDialog dialog;
        dialog.setDirectory(QString::fromStdString(folder));
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(c.Typed);
        // A "file not found" box would otherwise wait for a click.
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        // DirectConnection calls accept synchronously, so its result can be read on the next line.
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.Name;
        ASSERT_EQ(dialog.selectedFiles().size(), 1) << c.Name;
        EXPECT_EQ(dialog.selectedFiles().first().toStdString(), folder + c.Opened) << c.Name;
    }
}

TEST_F(TMainFormTest, CancelledDialogShowsAbortedAndChangesNothing)
{
    // `chosen` is still empty, so the job never starts: no .bak copy is made and no error is
    // reported.
    Fixture("eudora-lf.mbx", "In.mbx");
    Button("Button3")->click();
    EXPECT_EQ(Label("Doing"), "Aborted");
    EXPECT_FALSE(Exists(Dir() + "In.bak"));
    EXPECT_TRUE(errors.empty());
}

struct ButtonCase {
    const char* Name;
    const char* Button;
    const char* Fixture;
    const char* Input;
    const char* Stem;
    int FilterIndex; // the dialog's filter when it opened
    const char* Finished;
};

const ButtonCase ButtonCases[] = {
    {"repair", "Button1", "damaged.mbx", "m5.mbx", "m5", 1, "Finished repairing mailbox"},
    {"eudora", "Button3", "eudora-crlf.mbx", "In.mbx", "In", 1, "Finished converting mailbox"},
    {"netscape", "NetscapeBtn", "netscape-lf", "Inbox", "Inbox", 3, "Finished converting mailbox"},
    {"pegasus", "PegasusBtn", "pegasus-crlf.pmm", "Folder.pmm", "Folder", 4, "Finished converting mailbox"},
};

class JobButtonTest : public TMainFormTest, public ::testing::WithParamInterface<ButtonCase> {};

// The click returns only after the job has ended, since its labels and files are checked right
// away.
TEST_P(JobButtonTest, RunsItsJob)
{
    const ButtonCase& c = GetParam();
    chosen = Fixture(c.Fixture, c.Input);
    Button(c.Button)->click();
    // Exactly one request for a file, made with the button's own filter.
    EXPECT_EQ(filterIndexes, std::vector<int>{c.FilterIndex});
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_TRUE(busySeen) << "buttons disabled and Busy set while the job ran";
    EXPECT_EQ(Label("StatusLabel"), "Ready");
    EXPECT_EQ(Label("Doing"), c.Finished);
    const PairFile pair = PairFile::Read(Dir() + c.Stem);
    EXPECT_EQ(Label("IndexedLabel"), std::to_string(pair.Header.Count));
    EXPECT_GE(pair.Header.Count, 2);
    // After a job, the title gets " - " plus the input file's name.
    EXPECT_EQ(form->windowTitle().toStdString(), "Zelvik Mail mailbox conversion / repair utility - "s + c.Input);
    EXPECT_EQ(form->Busy, 0);
    EXPECT_TRUE(Button("Button2")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Buttons, JobButtonTest, ::testing::ValuesIn(ButtonCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TMainFormTest, EnterAndSpacePressTheFocusedButton)
{
    // Each press opens the file dialog, which is cancelled.
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};
    // Each key is sent to Button1 as a press then a release. Each key must open the chooser once
    // more, so the count grows by one per key. Space carries " " as its text.
    for (std::size_t n = 0; n < std::size(keys); ++n) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, keys[n], Qt::NoModifier, keys[n] == Qt::Key_Space ? " " : "");
            QApplication::sendEvent(Button("Button1"), &key);
        }
        EXPECT_EQ(filterIndexes.size(), n + 1) << QKeySequence(keys[n]).toString().toStdString();
    }
}

TEST_F(TMainFormTest, FailedJobShowsItsErrorAndEnablesTheButtons)
{
    // A short Pegasus file makes the job fail. It must report exactly one error, show the failure
    // in the labels, and leave Busy at 0 and every job button and Close enabled.
    chosen = Fixture("pegasus-short.pmm", "Short.pmm");
    Button("PegasusBtn")->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Label("StatusLabel"), "An IO error has occurred");
    EXPECT_EQ(Label("Doing"), "Process aborted");
    EXPECT_EQ(form->Busy, 0);
    for (const char* name : {"Button1", "Button3", "NetscapeBtn", "PegasusBtn", "Button2"})
        EXPECT_TRUE(Button(name)->isEnabled()) << name;
}

TEST_F(TMainFormTest, CloseIsRefusedWhileBusy)
{
    form->Busy = 1;
    // While Busy is nonzero, close() refuses and returns false. Once Busy is reset, Close hides
    // the window.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    form->Busy = 0;
    Button("Button2")->click();
    EXPECT_FALSE(form->isVisible());
}

// A termination signal: the running job ends as it would, then the window
// closes; an open box closes as Cancel would, then the window closes.
TEST_F(TMainFormTest, ASignalDuringAJobClosesTheWindowAfterTheJob)
{
    chosen = Fixture("damaged.mbx", "m5.mbx");
    int busyAtSignal = -1;
    // This hook replaces SetUp's. It schedules EndBySignal so it fires once the job has begun, and
    // records Busy at that moment.
    form->OnChooseFile = [this, &busyAtSignal](int) {
        QTimer::singleShot(0, [this, &busyAtSignal] {
            busyAtSignal = form->Busy;
            form->EndBySignal();
        });
        return chosen;
    };
    Button("Button1")->click();
    EXPECT_EQ(busyAtSignal, 1) << "the signal came while the job ran";
    // The signal did not cut the job short: it finished and wrote at least two messages. Only
    // afterwards does the window hide.
    EXPECT_EQ(Label("Doing"), "Finished repairing mailbox");
    EXPECT_GE(PairFile::Read(Dir() + "m5").Header.Count, 2);
    EXPECT_TRUE(RunEventsUntilHidden());
}

TEST_F(TMainFormTest, ASignalWithTheHelpBoxOpenClosesBoxAndWindow)
{
    // Scheduled before the click, so it fires inside the Help box's modal loop.
    QTimer::singleShot(0, [this] { form->EndBySignal(); });
    // A box nothing closes is closed from outside, and the test fails.
    bool stuck = false;
    // The watchdog closes any modal box left open after 20 s and marks the test stuck.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        stuck = true;
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    watchdog.start(20000);
    Button("BitBtn1")->click();
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(RunEventsUntilHidden());
}

} // namespace

// The bold title-bar font's width of the caption, plus four title-bar heights, must fit the form's
// width. Each button must lie inside the form and clear of the status group box.
TEST_F(TMainFormTest, TheCaptionFitsTheTitleBarAndTheButtonsStayInside)
{
    // The title bar's face, and a button's room for the menu button and the three others.
    QFont face = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    face.setBold(true);
    const int bar = form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, form.get());
    EXPECT_LE(QFontMetrics(face).horizontalAdvance(form->windowTitle()) + 4 * bar, form->width());
    for (const char* name : {"Button1", "Button3", "NetscapeBtn", "PegasusBtn", "Button2", "BitBtn1"}) {
        const QRect r = Button(name)->geometry();
        EXPECT_TRUE(form->rect().contains(r)) << name;
        EXPECT_FALSE(r.intersects(form->findChild<QGroupBox*>("GroupBox1")->geometry())) << name;
    }
}
