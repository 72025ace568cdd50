/*
 * Tests the uudecoding pass run by TUUdecode::DecodeLines, mostly on input made by the system's
 * uuencode tool. The fixture's hook takes the place of the modal run: it handles events until the
 * Close button is enabled, which marks the end of the pass, then copies the status and progress
 * labels and the last line of the message copy into outcome. Tests check byte-exact output across
 * sizes, the permissions and location of written files, how begin-line names are cleaned or
 * refused, replacing links and old files, section and end-line handling, the working folder,
 * single decoding, and the dialog's layout.
 */
#include "client/TUUdecode.h"
#include "client/core/UUDecodePass.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextFile.h"
#include "support/ScratchEnvironment.h"
#include "support/WholeText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <climits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Snapshot the hook takes when the pass ends; Shown stays false if no decode dialog was run.
struct DialogOutcome {
    bool Shown = false;
    std::string Status, OutputName, Lines, Remaining;
    bool CloseEnabled = false;
    std::string InputEnd; // the input's last line as the pass left it
};

class UUDecodeTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        ModalRunner::SetHook([this](QDialog* d) {
            // Dialogs other than the decoder are ignored and answered with 0.
            auto* u = qobject_cast<TUUdecode*>(d);
            if (!u)
                return 0;
            QElapsedTimer clock;
            clock.start();
            // Events are handled in 20 ms slices so the pass can run; the 30 second cap makes a
            // stuck pass fail the checks instead of hanging the test.
            while (!u->CloseBtn->isEnabled() && clock.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            outcome.Shown = true;
            // Index 1 and 3 are the value labels placed after the caption labels at 0 and 2.
            outcome.Status = u->StatusPanel[1]->text().toStdString();
            outcome.OutputName = u->FileNamesPanel[3]->text().toStdString();
            outcome.Lines = u->ProgressPanel[1]->text().toStdString();
            outcome.Remaining = u->ProgressPanel[3]->text().toStdString();
            outcome.CloseEnabled = u->CloseBtn->isEnabled();
            // The decoder's copy of the message lives in the uucode folder under
            // TUUdecode::InputName.
            const std::string input = UUFolder() + TUUdecode::InputName;
            outcome.InputEnd = Exists(input) ? ReadTextLines(input).back() : std::string();
            return 0;
        });
    }
    void TearDown() override
    {
        ModalRunner::SetHook(nullptr);
        ScratchEnvironment::TearDown();
    }

    std::string UUFolder() const { return ProgramDir() + "uucode/"; }
    // Tests call this before placing files in the uucode folder, since TUUdecode::Folder() makes
    // that folder.
    static void MakeUUFolder() { TUUdecode::Folder(); }

    // Lines of Debian's uuencode for bytes, named name on the begin line.
    std::vector<std::string> Uuencode(const std::string& bytes, const std::string& name, mode_t mode = 0644,
                                      const QStringList& options = {})
    {
        const std::string source = Dir() + "source.bin";
        WriteFile(source, bytes);
        ::chmod(source.c_str(), mode);
        QProcess p;
        // Extra options go before the file and the name; "-m" makes a base64 section.
        p.start("uuencode", QStringList(options) << QString::fromStdString(source) << QString::fromStdString(name));
        EXPECT_TRUE(p.waitForFinished(30000)) << "uuencode (sharutils) must be installed";
        EXPECT_EQ(p.exitCode(), 0);
        return SplitLines(p.readAllStandardOutput().toStdString());
    }

    void Decode(const std::vector<std::string>& lines)
    {
        // Cleared first so that an earlier decode's snapshot cannot satisfy this one's checks.
        outcome = {};
        TUUdecode::DecodeLines(nullptr, lines);
        ASSERT_TRUE(outcome.Shown);
    }

    static std::string RandomBytes(std::size_t n, unsigned seed)
    {
        // Seeded generator: each seed always gives the same bytes, so a failing size can be run
        // again.
        std::mt19937 gen(seed);
        std::string s(n, '\0');
        for (auto& c : s)
            c = static_cast<char>(gen() & 0xFF);
        return s;
    }

    DialogOutcome outcome;
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(UUDecodeTest, FilesMadeByUuencodeDecodeByteExact)
{
    // 45 bytes fill one uuencode line, so 44, 45 and 46 give a short, an exactly full and a
    // one-byte-over last line, and 0 gives no data lines at all.
    const std::size_t sizes[] = {0, 1, 2, 3, 44, 45, 46, 1000, 70001};
    for (std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size) + 7);
        // Prose before and after the section checks that only the encoded lines reach the output.
        Decode(std::vector<std::string>{"Hello,", "the file is below.", ""} + Uuencode(bytes, "data.bin") +
               std::vector<std::string>{"", "-- ", "Sender"});
        EXPECT_EQ(outcome.Status, "Finished");
        EXPECT_EQ(outcome.OutputName, "data.bin");
        EXPECT_EQ(outcome.Remaining, "0");
        ASSERT_TRUE(Exists(UUFolder() + "data.bin"));
        EXPECT_TRUE(ReadFile(UUFolder() + "data.bin") == bytes);
    }
}

TEST_F(UUDecodeTest, DecodedFilesAreTheUsersOwnAndNeverExecutable)
{
    // The usual umask, which lets others read what is created 0666.
    const mode_t before = ::umask(022);
    Decode(Uuencode("#!/bin/sh\necho hi\n", "run.sh", 0755));
    ::umask(before);
    EXPECT_EQ(outcome.Status, "Finished");
    struct stat st {};
    ASSERT_EQ(::stat((UUFolder() + "run.sh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only owner read and write remain: no execute bits and nothing for group or others.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(UUDecodeTest, TheCopyOfTheMessageGoesWithTheDialogAndAtTheNextStart)
{
    const std::string input = UUFolder() + TUUdecode::InputName;
    bool copied = false;
    // Runs while the dialog is up, so it sees whether the message copy exists during decoding.
    ModalRunner::SetHook([&](QDialog*) {
        copied = Exists(input);
        return 0;
    });
    TUUdecode::DecodeLines(nullptr, {"Some private text", "begin 644 once.bin", "!80``", "end"});
    EXPECT_TRUE(copied);
    // The copy is removed once the dialog has been closed.
    EXPECT_FALSE(Exists(input));

    // What a killed program left.
    WriteFile(input, "Some private text\r\n");
    // RemoveInput deletes a copy left by an earlier run.
    TUUdecode::RemoveInput();
    EXPECT_FALSE(Exists(input));
}

TEST_F(UUDecodeTest, HostileBeginLinesStayInsideTheFolder)
{
    const std::string data = "&86)C9&5F";
    struct Row {
        const char* name;
        std::string begin;
        std::string status;
        // Each name is cleaned to a base name in the uucode folder, or refused with the status
        // shown.
        std::string written; // file expected in the uucode folder, or empty
    } rows[] = {
        {"parent-folders", "begin 644 ../../escaped", "Finished", "escaped"},
        {"absolute-path", "begin 644 " + Dir() + "abs.bin", "Finished", "abs.bin"},
        {"backslash-path", "begin 644 ..\\..\\win.bin", "Finished", "win.bin"},
        {"control-characters", "begin 644 x\x1b]0;t\x07y", "Finished", "x_]0;t_y"},
        {"dot-dot", "begin 644 ..", "Error: could not open file : ..", ""},
        {"folder-only", "begin 644 /tmp/", "Error: could not open file : /tmp/", ""},
        {"input-name-any-case", "begin 644 ZvkTemp.UUE", "Error: output file has the same name as the input file", ""},
        {"prose", "begin the decoding, said the man", "Error: nothing to decode!", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Decode({"some text", r.begin, data, "end"});
        EXPECT_EQ(outcome.Status, r.status);
        EXPECT_TRUE(outcome.CloseEnabled);
        // A refused name, the input's own in another case, left the input as it was.
        EXPECT_EQ(outcome.InputEnd, "end");
        if (!r.written.empty()) {
            EXPECT_EQ(ReadFile(UUFolder() + r.written), "abcdef");
        }
    }
    EXPECT_FALSE(Exists(Dir() + "escaped"));
    EXPECT_FALSE(Exists(ProgramDir() + "escaped"));
    EXPECT_FALSE(Exists(Dir() + "win.bin"));
}

TEST_F(UUDecodeTest, APlantedLinkIsReplacedNotFollowed)
{
    MakeUUFolder();
    const std::string outside = Dir() + "outside.txt";
    WriteFile(outside, "keep");
    // A link named like the output points outside the folder; decoding must replace the link with
    // a regular file.
    ASSERT_EQ(::symlink(outside.c_str(), (UUFolder() + "victim").c_str()), 0);
    Decode({"begin 644 victim", "&86)C9&5F", "end"});
    EXPECT_EQ(outcome.Status, "Finished");
    EXPECT_EQ(ReadFile(outside), "keep");
    struct stat st {};
    // lstat does not follow links, so it checks the entry itself is now a regular file.
    ASSERT_EQ(::lstat((UUFolder() + "victim").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(UUFolder() + "victim"), "abcdef");
}

TEST_F(UUDecodeTest, AnExistingFileIsReplaced)
{
    MakeUUFolder();
    WriteFile(UUFolder() + "old.txt", "previous contents that are longer");
    // The old file is longer than the output, so leftover bytes would show if it were not
    // truncated.
    Decode({"begin 644 old.txt", "#86)C", "end"});
    EXPECT_EQ(outcome.Status, "Finished");
    EXPECT_EQ(ReadFile(UUFolder() + "old.txt"), "abc");
}

TEST_F(UUDecodeTest, OnlyTheFirstSectionIsDecoded)
{
    // Two sections in one message; the second must not be written.
    Decode(Uuencode("first file", "one.bin") + Uuencode("second file", "two.bin"));
    EXPECT_EQ(ReadFile(UUFolder() + "one.bin"), "first file");
    EXPECT_FALSE(Exists(UUFolder() + "two.bin"));
}

TEST_F(UUDecodeTest, WithoutAnEndLineTheTextIsDecodedToItsEnd)
{
    Decode({"begin 644 open.bin", "&86)C9&5F", "", "#86)C"});
    EXPECT_EQ(outcome.Status, "Finished");
    // All four lines count toward progress, and the data line after the blank one is still
    // decoded.
    EXPECT_EQ(outcome.Lines, "4");
    EXPECT_EQ(ReadFile(UUFolder() + "open.bin"), "abcdefabc");
}

TEST_F(UUDecodeTest, ABeginLineMustNotBeTheLastLine)
{
    Decode({"text", "begin 644 last.bin"});
    EXPECT_EQ(outcome.Status, "Error: nothing to decode!");
    EXPECT_FALSE(Exists(UUFolder() + "last.bin"));
    // uuencode -m writes a base64 section, which this pass reports as nothing to decode.
    Decode(Uuencode("x", "b64.bin", 0644, {"-m"}));
    EXPECT_EQ(outcome.Status, "Error: nothing to decode!");
}

TEST_F(UUDecodeTest, TheCurrentFolderIsLeftAlone)
{
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    Decode({"begin 644 here.bin", "!80``", "end"});
    char after[PATH_MAX];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    EXPECT_TRUE(Exists(UUFolder() + "here.bin"));
}

TEST_F(UUDecodeTest, OneCommandDecodesOnce)
{
    int passes = 0;
    // Replaces the fixture's hook; it waits up to about 4 seconds and counts a finished pass.
    ModalRunner::SetHook([&](QDialog* d) {
        auto* u = static_cast<TUUdecode*>(d);
        for (int i = 0; i < 200 && !u->CloseBtn->isEnabled(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        passes += u->CloseBtn->isEnabled();
        // Activating and showing the dialog again starts no second pass.
        ::unlink((UUFolder() + "once.bin").c_str());
        for (int i = 0; i < 3; ++i) {
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(u, &activate);
            u->hide();
            u->show();
            QCoreApplication::processEvents();
        }
        return 0;
    });
    TUUdecode::DecodeLines(nullptr, {"begin 644 once.bin", "!80``", "end"});
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(Exists(UUFolder() + "once.bin"));
}

TEST_F(UUDecodeTest, AMissingInputIsReported)
{
    TUUdecode dialog(nullptr);
    dialog.DecodeClick();
    // Called with no message copy present; the status names the copy and Close is enabled so the
    // dialog can be dismissed.
    EXPECT_EQ(dialog.StatusPanel[1]->text().toStdString(), "Error: could not open file zvktemp.uue");
    EXPECT_TRUE(dialog.CloseBtn->isEnabled());
}

TEST_F(UUDecodeTest, EveryCaptionPanelShowsItsWholeTextInsideTheDialog)
{
    TUUdecode dialog(nullptr);
    for (QLabel* caption : {dialog.FileNamesPanel[0], dialog.FileNamesPanel[2], dialog.ProgressPanel[0],
                            dialog.ProgressPanel[2], dialog.StatusPanel[0]})
        EXPECT_TRUE(ShowsWholeText(caption)) << caption->text().toStdString() << " is cut";
    // Only the file-name and progress rows are checked for reaching past the dialog's right edge.
    for (const auto* row : {&dialog.FileNamesPanel, &dialog.ProgressPanel})
        for (QLabel* panel : *row)
            EXPECT_LE(panel->mapTo(&dialog, QPoint(panel->width(), 0)).x(), dialog.width())
                << panel->objectName().toStdString() << " reaches past the dialog";
}
