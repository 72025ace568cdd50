// The main window's mail check: it starts the check's run (MailCheckWindow
// shows it, one "Getting Mail" dialog per account), and the automatic check.

#include "client/SoundPlayer.h"
#include "client/MailCheckWindow.h"
#include "client/TMailMainForm.h"
#include "client/core/WorkInProgress.h"
#include "platform/gui/Guarded.h"
#include "platform/ProgramFolder.h"
#include "platform/TextFile.h"
#include "store/Settings.h"

#include <QPointer>
#include <QTimer>
#include <memory>

void TMailMainForm::SetUpMailCheck()
{
    SystemTimer = new QTimer(this);
    SystemTimer->setObjectName("SystemTimer");
    SystemTimer->setInterval(60000);
    connect(SystemTimer, &QTimer::timeout, this, [this] { Guarded([this] { SystemTimerTimer(); }); });
    SystemTimer->start();
    MediaPlayer1 = new SoundPlayer(this);
    MediaPlayer1->setObjectName("MediaPlayer1");
}

void TMailMainForm::SystemTimerTimer()
{
    if (!Settings.Options.AutoCheckMail)
        return;
    if (--MinutesLeft > 0)
        return;
    MinutesLeft = Settings.Options.AutoCheckMinutes;
    if (!StillRunning(mailCheck_) && !WorkInProgress::Any()) {
        CheckMail2Click();
        return;
    }
    // A transfer is on: the check follows when it has ended, never inside it.
    if (checkPending_)
        return;
    checkPending_ = true;
    WorkInProgress::WhenIdle([window = QPointer<TMailMainForm>(this)] {
        if (!window)
            return;
        window->checkPending_ = false;
        Guarded([&] { window->CheckMail2Click(); });
    });
}

void TMailMainForm::CheckMail2Click(std::function<void()> whenDone)
{
    // One check at a time: a second request while one runs is already served by it.
    if (StillRunning(mailCheck_)) {
        if (whenDone)
            whenDone();
        return;
    }
    NewMailArrived = false;
    MailCheckWindow::Start(&mailCheck_, *this, context_, std::move(whenDone));
}

void TMailMainForm::PlayMailSound(const char* name) { MediaPlayer1->Play(FindFileNoCase(ProgramFolder(), name)); }
