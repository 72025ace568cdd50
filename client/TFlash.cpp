/*
 * Splash window: a grey blotter frame holding two silver labels with the title and build. It is
 * centred on the primary screen and closes itself through done(1) after a one-second timer. The
 * text and label helpers are shared with the About window.
 */
#include "client/TFlash.h"

#include "controls/TRotateLabel.h"
#include "controls/TqelBlotter.h"
#include "platform/Version.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

std::string BuildText() { return "Build " + std::to_string(ZVK_BUILD_NUMBER); }
std::string TitleText() { return std::string(ZVK_PRODUCT_NAME) + " " + ZVK_VERSION_TEXT; }

TRotateLabel* MakeTitleLabel(QWidget* parent, const char* name, int pixelHeight)
{
    auto* label = new TRotateLabel(parent);
    label->setObjectName(name);
    QFont f("Arial");
    f.setBold(true);
    f.setPixelSize(pixelHeight);
    label->setFont(f);
    label->SetFontColor(QColor(192, 192, 192));
    return label;
}

// The outer layout has no margins, so the frame fills the window. Callers place their widgets in
// the returned inner layout.
QVBoxLayout* FillWithGreyBlotter(QWidget* window, BlotterPanel* frame, const char* name)
{
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    frame->setObjectName(name);
    frame->SetColor(QColor(128, 128, 128));
    frame->SetBorderWidth(8);
    layout->addWidget(frame);
    return new QVBoxLayout(frame);
}

TFlash::TFlash(QWidget* owner) : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("Flash");
    setFixedSize(307, 182);
    qelBlotter1 = new TqelBlotter(this);
    QVBoxLayout* inner = FillWithGreyBlotter(this, qelBlotter1, "qelBlotter1");
    TitleLabel = MakeTitleLabel(qelBlotter1, "TitleLabel", 29);
    TitleLabel->LabelStyle().SetAHShadeOffSet(10);
    TitleLabel->LabelStyle().SetAVShadeOffSet(10);
    BuildLabel = MakeTitleLabel(qelBlotter1, "BuildLabel", 13);
    inner->addWidget(TitleLabel, 3);
    inner->addWidget(BuildLabel, 1);
    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    // The timer fires once per second, and the first tick ends the dialog with result 1.
    connect(Timer1, &QTimer::timeout, this, [this] { done(1); });
    Timer1->start();
}
