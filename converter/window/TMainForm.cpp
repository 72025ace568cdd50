#include "converter/window/TMainForm.h"

#include "converter/ConverterError.h"
#include "converter/FenlowJob.h"
#include "converter/window/OpenMailboxDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {

// Labels keep their place and width when their text changes.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int width)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(name);
    label->setGeometry(x, y, width, label->sizeHint().height());
    return label;
}

// The buttons keep their margin to the window's right edge.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int y)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(name);
    button->setGeometry(parent->width() - 106, y, 97, 25);
    // Enter presses the focused button, as in a dialog; a plain window's
    // buttons take only Space.
    button->setAutoDefault(true);
    return button;
}

// The room a title bar takes for a caption beside the window's menu button and
// its three buttons, each about as wide as the bar is high.
int TitleBarWidth(const QWidget* window, const QString& caption)
{
    QFont face = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    face.setBold(true);
    const int buttons = 4 * window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QFontMetrics(face).horizontalAdvance(caption) + buttons;
}

// Bytes of a file name or a system text, for a label.
QString Screen(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A label's text as the job last reported it, and whether the label shows it yet.
struct LatestText {
    std::string Text;
    bool Fresh = false;
    void Set(const std::string& text)
    {
        Text = text;
        Fresh = true;
    }
    void ShowOn(QLabel& label)
    {
        if (Fresh)
            label.setText(Screen(Text));
        Fresh = false;
    }
};

// What the job last reported for the three labels of the status box.
struct LatestTexts {
    LatestText Status, Doing;
    int Indexed = -1; // -1: no message yet, the label keeps the last job's count
    int IndexedShown = -1;
    void ShowOn(QLabel& status, QLabel& doing, QLabel& indexed)
    {
        Status.ShowOn(status);
        Doing.ShowOn(doing);
        if (Indexed != IndexedShown)
            indexed.setText(QString::number(Indexed));
        IndexedShown = Indexed;
    }
};

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("MainForm");
    setWindowTitle(Caption);
    // The layout is measured in the narrow 8-point face of the original
    // system; a condensed face keeps the texts inside their places.
    QFont face("MS Sans Serif", 8);
    face.setStretch(QFont::SemiCondensed);
    setFont(face);
    // As wide as designed, or as the caption needs in the title bar's face.
    setFixedSize(std::max(434, TitleBarWidth(this, Caption)), 219);

    GroupBox1 = new QGroupBox("Status:", this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(16, 8, 281, 97);
    Label3 = MakeLabel(GroupBox1, "Label3", "Status:", 16, 24, 100);
    StatusLabel = MakeLabel(GroupBox1, "StatusLabel", "Ready", 120, 24, 155);
    Label2 = MakeLabel(GroupBox1, "Label2", "Action : ", 16, 48, 100);
    Doing = MakeLabel(GroupBox1, "Doing", "None", 120, 48, 155);
    Label1 = MakeLabel(GroupBox1, "Label1", "Messages indexed:", 16, 70, 100);
    IndexedLabel = MakeLabel(GroupBox1, "IndexedLabel", "0", 120, 70, 155);

    Button1 = MakeButton(this, "Button1", "Repair Index", 16);
    Button3 = MakeButton(this, "Button3", "Convert Eudora", 48);
    NetscapeBtn = MakeButton(this, "NetscapeBtn", "Convert Netscape", 80);
    PegasusBtn = MakeButton(this, "PegasusBtn", "Convert Pegasus", 112);
    Button2 = MakeButton(this, "Button2", "Close", 152);
    BitBtn1 = MakeButton(this, "BitBtn1", "&Help", 184);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TMainForm::Button3Click);
    connect(NetscapeBtn, &QPushButton::clicked, this, &TMainForm::NetscapeBtnClick);
    connect(PegasusBtn, &QPushButton::clicked, this, &TMainForm::PegasusBtnClick);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);

    Button1->setFocus();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    Button1->setFocus();
}

void TMainForm::Button1Click() { RunJob(JobKind::RepairIndex); }

void TMainForm::Button3Click() { RunJob(JobKind::ConvertEudora); }

void TMainForm::NetscapeBtnClick()
{
    filterIndex_ = 3;
    RunJob(JobKind::ConvertNetscape);
}

void TMainForm::PegasusBtnClick()
{
    filterIndex_ = 4;
    RunJob(JobKind::ConvertPegasus);
}

void TMainForm::Button2Click() { close(); }

void TMainForm::BitBtn1Click()
{
    // The help file of the original system is a format nothing here can show.
    QMessageBox::information(this, ApplicationTitle,
                             "No help is available: the help file Fenlow.hlp cannot be shown on this system.");
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (Busy == 1)
        event->ignore();
    else
        event->accept();
}

void TMainForm::EndBySignal()
{
    endRequested_ = true;
    // Closing one modal window returns its loop; the one below is next.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            break;
        modal->close();
    }
    // The dialogs' loops return first; a running job ends the program itself.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (Busy == 0)
                close();
        },
        Qt::QueuedConnection);
}

void TMainForm::SetButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {Button1, Button3, NetscapeBtn, PegasusBtn, Button2})
        button->setEnabled(enabled);
}

void TMainForm::DisableButtons() { SetButtonsEnabled(false); }

void TMainForm::EnableButtons() { SetButtonsEnabled(true); }

void TMainForm::ShowError(const std::string& text)
{
    if (OnShowError)
        OnShowError(text);
    else
        QMessageBox::critical(this, ApplicationTitle, Screen(text));
}

std::string TMainForm::ChooseFile()
{
    if (OnChooseFile)
        return OnChooseFile(filterIndex_);
    OpenMailboxDialog dialog(this);
    OpenDialog1 = &dialog;
    dialog.SetFilterIndex(filterIndex_);
    const std::string path = dialog.Execute();
    filterIndex_ = dialog.FilterIndex();
    OpenDialog1 = nullptr;
    return path;
}

void TMainForm::RunJob(JobKind kind)
{
    const std::string path = ChooseFile();
    if (endRequested_)
        return; // the dialog was closed by the signal: the window closes next
    if (path.empty()) {
        Doing->setText("Aborted");
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DisableButtons();
    Busy = 1;

    // The job names its steps several times a message: the labels take the
    // latest texts when the window repaints, a few times a second, and at
    // each step of the job road, never at every report.
    LatestTexts latest;
    const auto show = [this, &latest] { latest.ShowOn(*StatusLabel, *Doing, *IndexedLabel); };
    FenlowJob job;
    job.OnStatus = [&latest](const std::string& text) { latest.Status.Set(text); };
    job.OnDoing = [&latest](const std::string& text) { latest.Doing.Set(text); };
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    job.OnIndexed = [&](int count) {
        latest.Indexed = count;
        if (sinceRepaint.elapsed() >= 40) {
            show();
            QCoreApplication::processEvents();
            sinceRepaint.restart();
        }
    };
    job.OnStep = [&show] {
        show();
        QCoreApplication::processEvents();
    };
    const auto slash = path.rfind('/');
    setWindowTitle(QString(Caption) + " - " + Screen(slash == std::string::npos ? path : path.substr(slash + 1)));
    std::string error;
    try {
        job.Run(kind, path);
    } catch (const std::exception& e) {
        error = e.what();
    }
    show();

    QApplication::restoreOverrideCursor();
    EnableButtons();
    Busy = 0;
    QCoreApplication::processEvents();
    if (endRequested_) {
        close(); // a signal came during the job; nobody is there to read a box
        return;
    }
    if (!error.empty())
        ShowError(error);
}
