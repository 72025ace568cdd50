/*
 * Prints a list of byte-string lines as one job from inside a small modal progress dialog. Print
 * fills a dialog on the stack and shows it modally. Its first showEvent queues WMStartPrint, so
 * printing begins only after the window has been drawn. PrintAll then wraps each line, breaks
 * pages and widens the bar. While printing_ is set, Cancel, Escape and closing only set Cancelled,
 * which the loop checks between lines. WMStartPrint closes the dialog with result 1 once PrintAll
 * returns.
 */
#include "client/TPrintProgress.h"

#include "client/SharedPrinter.h"
#include "platform/AppError.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextLayout>
#include <algorithm>

namespace {
// The left margin every printed line begins with.
const char kMargin[] = "          ";
} // namespace

TPrintProgress::TPrintProgress(QWidget* owner, QPrinter* printer)
    : QDialog(owner), printer_(printer ? printer : &SharedPrinter())
{
    setObjectName("PrintProgress");
    setWindowTitle(tr("Print Progress"));
    SetDialogBorder(this, BorderIcons::SystemMenu);
    setFixedSize(210, 75);
    QFont small = font();
    small.setPixelSize(11); // the 8-point face the layout was drawn for
    setFont(small);

    Label1 = new QLabel(tr("Printing document..."), this);
    Label1->setObjectName("Label1");
    Label1->move(48, 4);
    Label1->adjustSize();

    BkPanel = new QFrame(this);
    BkPanel->setObjectName("BkPanel");
    BkPanel->setGeometry(10, 20, 189, 23);
    BkPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    BkPanel->setStyleSheet("QFrame#BkPanel { background: white; border: 1px solid black; }");

    StatusBar = new QFrame(BkPanel);
    StatusBar->setObjectName("StatusBar");
    // The bar starts with zero width; PrintAll widens it to a share of BkPanel's width.
    StatusBar->setGeometry(0, 0, 0, 21);
    StatusBar->setStyleSheet("QFrame#StatusBar { background: blue; }");

    CancelBtn = new QPushButton(tr("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(45, 48, 121, 23);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

bool TPrintProgress::RunPrintDialog(QWidget* owner)
{
    QPrintDialog dialog(&SharedPrinter(), owner);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return ModalRunner::ShowModal(&dialog) == QDialog::Accepted;
}

void TPrintProgress::Print(QWidget* owner, std::vector<std::string> lines, const QFont& font)
{
    TPrintProgress dialog(owner);
    dialog.PrintLines = std::move(lines);
    dialog.PrintFont = font;
    ModalRunner::ShowModal(&dialog);
}

void TPrintProgress::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Print once the dialog has been drawn.
    if (started_)
        return;
    started_ = true;
    // Queued, so the job runs from the event loop after the show has been handled, not inside
    // showEvent; started_ keeps a later show from starting a second job.
    QMetaObject::invokeMethod(
        this, [this] { WMStartPrint(); }, Qt::QueuedConnection);
}

void TPrintProgress::reject()
{
    if (printing_)
        Cancelled = true;
    else
        QDialog::reject();
}

void TPrintProgress::WMStartPrint()
{
    Guarded([this] {
        PrintAll();
        // Reached only when PrintAll did not throw; after an error done is skipped and the dialog
        // stays open.
        done(1);
    });
}

void TPrintProgress::PrintAll()
{
    printer_->setDocName(DocumentName);
    QPainter painter;
    if (!painter.begin(printer_))
        throw EAppError("The print job could not be started.");
    printing_ = true;
    // Clears printing_ and ends an active painter on every way out of PrintAll, a throw included,
    // so reject closes the dialog normally again afterwards.
    struct EndJob {
        TPrintProgress* self;
        QPainter& painter;
        ~EndJob()
        {
            self->printing_ = false;
            if (painter.isActive())
                painter.end();
        }
    } endJob{this, painter};

    // The font is bound to the printer's paint device, so the metrics and line height below come
    // in printer pixels.
    const QFont font(PrintFont, printer_);
    painter.setFont(font);
    const QFontMetricsF metrics(font, printer_);
    const qreal lineHeight = metrics.lineSpacing();
    const QRect page = printer_->pageLayout().paintRectPixels(printer_->resolution());
    // A line longer than the page goes on below, at blanks where it has any,
    // each part after the left margin: nothing is cut off at the right edge.
    const qreal margin = metrics.horizontalAdvance(QString::fromLatin1(kMargin));
    // At least the widest glyph, so even a very narrow page leaves room for one character in each
    // wrapped part.
    const qreal width = std::max<qreal>(page.width() - margin, metrics.maxWidth());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(metrics.horizontalAdvance(QLatin1Char('x')) * 8);
    const int count = static_cast<int>(PrintLines.size());
    qreal y = 0;
    Cancelled = false;
    for (int i = 0; i < count && !Cancelled; ++i) {
        QTextLayout layout(BytesToScreen(PrintLines[static_cast<std::size_t>(i)]), font, printer_);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine())
            part.setLineWidth(width);
        layout.endLayout();
        for (int n = 0; n < layout.lineCount(); ++n) {
            // The y > 0 test keeps a page from being ejected empty: the first part on a page is
            // drawn even when it is taller than the page.
            if (y > 0 && y + lineHeight > page.height()) {
                if (!printer_->newPage())
                    throw EAppError("The printer could not begin a new page.");
                y = 0;
            }
            // Subtracting the part's own y inside the layout places each wrapped part at the
            // running y.
            layout.lineAt(n).draw(&painter, QPointF(margin, y - layout.lineAt(n).y()));
            y += lineHeight;
        }
        if (count > 1)
            StatusBar->resize(static_cast<int>(static_cast<long long>(BkPanel->width()) * i / (count - 1)),
                              StatusBar->height());
        // Lets the bar repaint and lets clicks on Cancel arrive between lines, which is when
        // Cancelled can become true.
        QCoreApplication::processEvents();
    }
    // Ends the job: after Cancel the lines printed so far still come out.
    if (!painter.end())
        throw EAppError("The print job could not be finished.");
}
