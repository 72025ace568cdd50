/*
 * Tests the print-progress dialog by printing into a PDF in the scratch folder through the shared
 * printer and reading it back with the poppler tools. SetUp points the shared printer at that
 * file, answers every message with OK and installs a modal hook. The hook counts print dialogs and
 * answers them with printDialogAnswer. For a progress dialog it runs whileShown, pumps events
 * until the dialog closes, a message appears or 30 seconds pass, records the state, and closes the
 * dialog if it is still open. Each test calls Print, or ShowModal, and then checks the recorded
 * fields and the PDF's text, info or word boxes.
 */
#include "client/PrintHeadings.h"
#include "client/SharedPrinter.h"
#include "client/TPrintProgress.h"
#include "platform/MessageService.h"
#include "platform/ModalRunner.h"
#include "support/ScratchEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QFrame>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

namespace {

class PrintProgressTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        pdf = Dir() + "out.pdf";
        SharedPrinter().setOutputFormat(QPrinter::PdfFormat);
        SharedPrinter().setOutputFileName(QString::fromStdString(pdf));
        MessageService::ClearMessages();
        MessageService::SetMessageResponder([](const MessageRequest&) { return int(mrOk); });
        // Every modal dialog passes through this hook instead of a real event loop, so a test
        // never waits for a click.
        ModalRunner::SetHook([this](QDialog* d) {
            if (qobject_cast<QPrintDialog*>(d)) {
                ++printDialogs;
                return printDialogAnswer;
            }
            auto* p = qobject_cast<TPrintProgress*>(d);
            if (!p)
                return 0;
            if (whileShown)
                whileShown(p);
            QElapsedTimer clock;
            clock.start();
            // A reported message also ends the wait, because a job that fails keeps its dialog
            // open; 30000 ms bounds a dialog that never closes.
            while (p->isVisible() && MessageService::Messages().empty() && clock.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The state and widths are read before reject, which would hide the dialog and change
            // what they show.
            stillOpen = p->isVisible();
            barWidth = p->StatusBar->width();
            trough = p->BkPanel->width();
            if (stillOpen)
                p->reject(); // the user closes it with its close box
            return p->result();
        });
    }
    void TearDown() override
    {
        ModalRunner::SetHook(nullptr);
        MessageService::SetMessageResponder(nullptr);
        ScratchEnvironment::TearDown();
    }

    // A fixed-pitch font at 10 points makes blank widths and wrapping predictable in the margin
    // and wrap tests.
    static QFont Mono()
    {
        QFont f("DejaVu Sans Mono");
        f.setStyleHint(QFont::TypeWriter);
        f.setPointSize(10);
        return f;
    }

    static std::string Run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        // EXPECT rather than ASSERT is used because a fatal assertion cannot return from a
        // function that returns a value; on failure the output is simply empty.
        EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString() << " (poppler-utils) must be installed";
        return p.readAllStandardOutput().toStdString();
    }
    std::string PdfText() const { return Run("pdftotext", {"-layout", QString::fromStdString(pdf), "-"}); }
    std::string PdfInfo() const { return Run("pdfinfo", {QString::fromStdString(pdf)}); }
    int PdfPages() const
    {
        // Reads the "Pages:" field that pdfinfo prints; -1 when it is absent, for example when no
        // PDF was written.
        const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromStdString(PdfInfo()));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    std::string pdf;
    int printDialogs = 0;
    int printDialogAnswer = QDialog::Accepted;
    std::function<void(TPrintProgress*)> whileShown;
    bool stillOpen = false;
    int barWidth = -1, trough = -1;
};

std::vector<std::string> Numbered(int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back("Line " + std::to_string(10000 + i).substr(1));
    return lines;
}

} // namespace

TEST_F(PrintProgressTest, PrintedLinesReadBackFromThePdf)
{
    // A tab and an empty line are included so they are printed without breaking the order of the
    // lines around them.
    TPrintProgress::Print(nullptr, {"First line", "Second\tline", "", "Third line"}, Mono());
    EXPECT_FALSE(stillOpen);
    const std::string text = PdfText();
    const auto first = text.find("First line"), second = text.find("Second"), third = text.find("Third line");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(third, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(PdfInfo().find("Title:           Zelvik Mail pring job"), std::string::npos) << PdfInfo();
    // The progress bar is full after the last line.
    EXPECT_EQ(barWidth, trough);
}

TEST_F(PrintProgressTest, EveryLineBeginsAfterTenBlanks)
{
    TPrintProgress::Print(nullptr, {"Margin"}, Mono());
    const std::string box = Run("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
    const auto m = QRegularExpression("<word xMin=\"([0-9.]+)\"[^>]*>Margin</word>").match(QString::fromStdString(box));
    ASSERT_TRUE(m.hasMatch()) << box;
    QPrinter& printer = SharedPrinter();
    const double left = printer.pageLayout().paintRect(QPageLayout::Point).left();
    // The advance of one blank is measured in printer pixels and converted to points (× 72 /
    // resolution), the unit pdftotext reports.
    const double blank = QFontMetricsF(QFont(Mono(), &printer)).horizontalAdvance(' ') * 72.0 / printer.resolution();
    // Allows 1.5 points of tolerance for rounding between the layout and the PDF coordinates.
    EXPECT_NEAR(m.captured(1).toDouble() - left, 10 * blank, 1.5);
}

TEST_F(PrintProgressTest, LongTextsGoOnNewPagesWithoutLosingLines)
{
    const std::vector<std::string> lines = Numbered(300);
    TPrintProgress::Print(nullptr, lines, Mono());
    EXPECT_GT(PdfPages(), 1);
    const std::string text = PdfText();
    std::size_t at = 0;
    for (const auto& l : lines) {
        const auto found = text.find(l, at);
        ASSERT_NE(found, std::string::npos) << l;
        // Each search starts at the previous hit, so lines must appear in order, and a line lost
        // at a page break fails here.
        at = found;
    }
}

TEST_F(PrintProgressTest, LinesLongerThanThePageWrapInsteadOfBeingCut)
{
    std::string words; // wraps at its blanks
    for (int i = 0; i < 120; ++i)
        words += "word" + std::to_string(1000 + i) + " ";
    std::string token; // no blank at all: wraps anywhere
    for (int i = 0; i < 60; ++i)
        token += "T" + std::to_string(100 + i);
    TPrintProgress::Print(nullptr, {words, token, "after"}, Mono());
    const std::string text = PdfText();
    std::size_t at = 0;
    for (int i = 0; i < 120; ++i) {
        const std::string word = "word" + std::to_string(1000 + i);
        const auto found = text.find(word, at);
        ASSERT_NE(found, std::string::npos) << word << " is lost:\n" << text;
        at = found;
    }
    std::string joined; // the token's parts, put together again
    // Drops blanks, newlines and form feeds after the last word, so the token's wrapped pieces
    // join again and "after" must follow them directly.
    for (char c : text.substr(at))
        if (c != ' ' && c != '\n' && c != '\f')
            joined += c;
    EXPECT_NE(joined.find(token + "after"), std::string::npos) << text;
    // Every part begins after the left margin, none past the right edge.
    const std::string box = Run("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
    QPrinter& printer = SharedPrinter();
    const QRectF paper = printer.pageLayout().paintRect(QPageLayout::Point);
    const auto words_ = QRegularExpression("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"")
                            .globalMatch(QString::fromStdString(box));
    int parts = 0;
    for (auto it = words_; it.hasNext(); ++parts) {
        const auto m = it.next();
        EXPECT_GT(m.captured(1).toDouble(), paper.left() + 1);
        EXPECT_LE(m.captured(2).toDouble(), paper.right() + 1);
    }
    // More than 120 boxes means the 120 words plus at least one piece of the token were found.
    EXPECT_GT(parts, 120);
}

TEST_F(PrintProgressTest, OneLineAndNoLines)
{
    TPrintProgress::Print(nullptr, {"Only line"}, Mono());
    EXPECT_NE(PdfText().find("Only line"), std::string::npos);
    // With a single line, the test expects the progress bar to have zero width.
    EXPECT_EQ(barWidth, 0);
    ::unlink(pdf.c_str());
    TPrintProgress::Print(nullptr, {}, Mono());
    EXPECT_FALSE(stillOpen);
    // Even with no lines, one page is expected, containing only whitespace.
    EXPECT_EQ(PdfPages(), 1);
    EXPECT_EQ(PdfText().find_first_not_of(" \n\f"), std::string::npos);
}

TEST_F(PrintProgressTest, CancelEndsTheJobWithTheLinesPrintedSoFar)
{
    // Cancel is clicked on every turn of the event loop, so the first line's turn ends the job.
    whileShown = [](TPrintProgress* p) {
        // Parenting the timer to the dialog ties the timer's lifetime to the dialog.
        auto* clicker = new QTimer(p);
        QObject::connect(clicker, &QTimer::timeout, p->CancelBtn, &QPushButton::click);
        // A zero-interval timer fires on every turn of the event loop, so Cancel is clicked as
        // soon as printing yields.
        clicker->start(0);
    };
    const std::vector<std::string> lines = Numbered(3000);
    int result = -1;
    {
        TPrintProgress dialog(nullptr);
        dialog.PrintLines = lines;
        dialog.PrintFont = Mono();
        result = ModalRunner::ShowModal(&dialog);
        EXPECT_TRUE(dialog.Cancelled);
    }
    // Despite the cancel, the test expects the dialog's result to be 1.
    EXPECT_EQ(result, 1);
    const std::string text = PdfText();
    EXPECT_NE(text.find("Line 0001"), std::string::npos);
    EXPECT_EQ(text.find("Line 0100"), std::string::npos);
}

TEST_F(PrintProgressTest, AJobThatCannotStartIsReportedAndTheDialogStaysOpen)
{
    // The output folder does not exist, so the PDF cannot be opened and the job cannot start.
    SharedPrinter().setOutputFileName(QString::fromStdString(Dir() + "no-such-folder/out.pdf"));
    TPrintProgress::Print(nullptr, {"text"}, Mono());
    ASSERT_EQ(MessageService::Messages().size(), 1u);
    EXPECT_EQ(MessageService::Messages()[0].Text, "The print job could not be started.");
    // The hook stopped waiting because of the message, and the dialog was still visible at that
    // moment.
    EXPECT_TRUE(stillOpen);
}

TEST_F(PrintProgressTest, HeadingsArePrintedFromACopy)
{
    const std::vector<std::string> shown = {"Body line one", "Body line two"};
    const std::vector<std::string> before = shown;
    // Two passes show that the source lines are not changed; the same output file is written
    // again, so the checks read the second pass.
    for (int pass = 0; pass < 2; ++pass)
        TPrintProgress::Print(nullptr, ViewerPrintLines(shown, "Ann <ann@example.org>", "Mon, 1 Jan 2024", "Hi", false),
                              Mono());
    EXPECT_EQ(shown, before);
    const std::string text = PdfText();
    EXPECT_NE(text.find("From:    Ann <ann@example.org>"), std::string::npos) << text;
    EXPECT_NE(text.find("Date:    Mon, 1 Jan 2024"), std::string::npos);
    EXPECT_NE(text.find("Subject: Hi"), std::string::npos);
    // The second print has the headings once, like the first.
    EXPECT_EQ(text.find("From:", text.find("From:") + 1), std::string::npos);

    // With the last argument true, no headings are added and the lines come back unchanged.
    EXPECT_EQ(ViewerPrintLines(shown, "a", "d", "s", true), shown);
    const std::vector<std::string> stored = {"From: x", "", "body"};
    EXPECT_EQ(StoredMessagePrintLines(stored, false),
              (std::vector<std::string>{" ", " ", " ", " ", " ", "From: x", "", "body"}));
    EXPECT_EQ(StoredMessagePrintLines(stored, true), stored);
}

TEST_F(PrintProgressTest, ThePrintDialogWorksOnTheSharedPrinter)
{
    QPrinter* seen = nullptr;
    // This hook replaces SetUp's hook and treats every dialog it receives as a print dialog,
    // recording that dialog's printer.
    ModalRunner::SetHook([&](QDialog* d) {
        seen = static_cast<QPrintDialog*>(d)->printer();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(TPrintProgress::RunPrintDialog(nullptr));
    EXPECT_EQ(seen, &SharedPrinter());
    // An accepted dialog makes RunPrintDialog return true.
    ModalRunner::SetHook([](QDialog*) { return int(QDialog::Accepted); });
    EXPECT_TRUE(TPrintProgress::RunPrintDialog(nullptr));
}
