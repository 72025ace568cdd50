/*
 * Runs a modal dialog that decodes a uuencoded copy of a message placed in the program's uucode
 * folder. DecodeLines writes the lines to InputName there, builds the dialog on the stack and
 * shows it modally. The first showEvent queues DecodeClick, so the pass starts only after the
 * window is drawn. DecodeClick gives UUDecodePass callbacks that fill the three panel rows and the
 * progress bar. When the pass returns a result, success or Fail enables Close, which reject
 * otherwise withholds. The input copy is unlinked when DecodeLines returns, and RemoveInput clears
 * one left behind.
 */
#include "client/TUUdecode.h"

#include "client/core/UUDecodePass.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/PosixFile.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <unistd.h>

namespace {

// A status bar of panels, as the dialog's three rows are: each as wide as
// designed or as its caption needs in the face at hand; the last one, a value,
// gives up what the others took.
template <std::size_t N>
void MakePanelRow(QWidget* parent, const char* name, int top, std::array<QLabel*, N>& panels,
                  const std::array<int, N>& widths, const std::array<const char*, N>& texts)
{
    // The bar spans the parent's whole width at a fixed 25-pixel height, so the parent must
    // already have its final width; panels sit left to right with a 2-pixel gap.
    auto* bar = new QFrame(parent);
    bar->setObjectName(name);
    bar->setGeometry(0, top, parent->width(), 25);
    int x = 0;
    for (std::size_t i = 0; i < N; ++i) {
        auto* panel = new QLabel(QString::fromUtf8(texts[i]), bar);
        panel->setObjectName(QString("%1%2").arg(name).arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A caption wider than its designed width widens the panel: a 55-wide design whose text
        // needs 70 pixels becomes 70.
        int width = std::max(widths[i], panel->sizeHint().width());
        // The last panel is clipped to what is left of the bar and never goes negative: on the
        // 417-wide bar, after designed widths 55, 150 and 65 plus gaps (x = 276), a 150 design
        // shrinks to 141.
        if (i + 1 == N)
            width = std::max(0, std::min(width, bar->width() - x));
        panel->setGeometry(x, 2, width, 21);
        x += width + 2;
        panels[i] = panel;
    }
}

QString Num(int n) { return QString::number(n); }

} // namespace

TUUdecode::TUUdecode(QWidget* owner) : QDialog(owner)
{
    setObjectName("UUdecode");
    setWindowTitle(tr("UUdecode"));
    // No system menu: Close is the only way out.
    SetDialogBorder(this, BorderIcons::None);
    // The size is fixed before the panel rows are made, because MakePanelRow takes each bar's
    // width from width().
    setFixedSize(417, 125);
    QFont small = font();
    small.setPixelSize(11); // the 8-point face the layout was drawn for
    setFont(small);

    MakePanelRow<4>(this, "FileNamesPanel", 7, FileNamesPanel, {55, 150, 65, 150},
                    {"Input file: ", "", "Output file :", ""});
    MakePanelRow<4>(this, "ProgressPanel", 32, ProgressPanel, {55, 150, 65, 70}, {"Lines: ", "0", "Remaining: ", "0"});
    MakePanelRow<2>(this, "StatusPanel", 57, StatusPanel, {55, 50}, {"Status :", "OK"});
    // The status value is stretched to end exactly at the dialog's right edge, whatever its
    // caption needs.
    StatusPanel[1]->resize(width() - StatusPanel[1]->x(), 21);
    // Only the input name is known before the pass; the output name arrives through
    // OnOutputCreated.
    FileNamesPanel[1]->setText(InputName);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(8, 96, 262, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    CloseBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), tr("&Close"), this);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setGeometry(324, 92, 81, 25);
    // Close stays disabled until DecodeClick ends the pass, and reject checks this flag to hold
    // back Esc and the window's close meanwhile.
    CloseBtn->setEnabled(false);
    // Goes to the base reject directly and bypasses the override's check; the button can only be
    // clicked once it is enabled.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { QDialog::reject(); });
}

std::string TUUdecode::Folder()
{
    const std::string folder = ProgramFolder() + "uucode/";
    // The folder is ensured on every call, so a folder removed since the last call is made again
    // before its path is handed out.
    MakePrivateFolders(folder);
    return folder;
}

void TUUdecode::DecodeLines(QWidget* owner, const std::vector<std::string>& lines)
{
    // Folder makes sure the uucode folder exists before the input is written into it.
    const std::string folder = Folder();
    // The copy goes with the dialog, also when showing it fails.
    struct RemovedAfter {
        std::string path;
        // The unlink result is ignored, so a file that was never written raises nothing here.
        ~RemovedAfter() { (void)::unlink(path.c_str()); }
    } input{folder + InputName};
    WriteTextLines(input.path, lines);
    TUUdecode dialog(owner);
    // Returns when the dialog closes; dialog was declared after input, so it is destroyed first
    // and the file is removed after it.
    ModalRunner::ShowModal(&dialog);
}

// Builds the path itself rather than through Folder, so no folder is created just to delete a
// file.
void TUUdecode::RemoveInput() { (void)::unlink((ProgramFolder() + "uucode/" + InputName).c_str()); }

void TUUdecode::reject()
{
    // While decoding only an ending program closes it; the pass runs to its end.
    if (CloseBtn->isEnabled() || ProgramEnd::Requested())
        QDialog::reject();
}

void TUUdecode::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Decode once per dialog, after it has been drawn; showing it again or
    // activating it does not start another pass.
    if (decodeStarted_)
        return;
    decodeStarted_ = true;
    // Queued so showEvent returns and the window paints before the pass takes over the event loop;
    // the pass runs inside Guarded.
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { DecodeClick(); }); }, Qt::QueuedConnection);
}

void TUUdecode::Fail(const std::string& text, bool resetProgress)
{
    // Every failure is shown the same way: a beep, the text in the status value, and Close enabled
    // so the user can leave.
    QApplication::beep();
    StatusPanel[1]->setText(BytesToScreen(text));
    if (resetProgress) {
        ProgressPanel[3]->setText("0");
        ProgressBar1->setValue(0);
    }
    CloseBtn->setEnabled(true);
}

void TUUdecode::DecodeClick()
{
    std::string folder;
    try {
        // A failure to find the program folder is reported as an input that cannot be opened, with
        // no output name and the progress left alone.
        folder = ProgramFolder() + "uucode/";
    } catch (const std::exception&) {
        Fail(UUDecodePass::ErrorText(UUDecodePass::CannotOpenInput, InputName, {}), false);
        return;
    }
    UUDecodePass pass(folder, InputName);
    pass.OnOutputCreated = [this](const std::string& name) { FileNamesPanel[3]->setText(BytesToScreen(name)); };
    pass.OnStart = [this](int total) {
        StatusPanel[1]->setText(tr("Working..."));
        ProgressPanel[1]->setText(Num(total));
        // A maximum of at least 1 keeps the bar's range valid for an input with no lines.
        ProgressBar1->setRange(0, std::max(total, 1));
        ProgressBar1->setValue(0);
    };
    pass.OnLine = [this](int remaining) {
        ProgressPanel[3]->setText(Num(remaining));
        // Steps once per line and stops at the maximum, so more lines than announced cannot
        // overrun the bar.
        ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
        // Lets the panels repaint during the pass; reject keeps Esc and the close box from ending
        // the dialog while events are processed.
        QCoreApplication::processEvents();
    };
    const UUDecodePass::Result result = pass.Run();
    if (result.Code != UUDecodePass::None) {
        // Progress is reset for every error except an input that could not be opened, where no
        // counts were shown yet.
        Fail(UUDecodePass::ErrorText(result.Code, InputName, result.OutputName),
             result.Code != UUDecodePass::CannotOpenInput);
        return;
    }
    // On success the remaining count and the bar go back to zero, while the lines total stays
    // shown.
    ProgressPanel[3]->setText("0");
    StatusPanel[1]->setText(tr("Finished"));
    ProgressBar1->setValue(0);
    CloseBtn->setEnabled(true);
    QApplication::beep();
}
