// The main window's mail check: every account in use, one "Getting Mail"
// dialog each, the sounds and status texts, and the automatic check.

#include "client/SoundPlayer.h"
#include "client/MailCheckCommand.h"
#include "client/TMailMainForm.h"
#include "client/TRASForm.h"
#include "client/core/WorkInProgress.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "platform/TextFile.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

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
    if (!checkRunning_ && !WorkInProgress::Any()) {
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
    struct Finally {
        std::function<void()> f;
        ~Finally()
        {
            if (f)
                f();
        }
    } finally{std::move(whenDone)};
    // One check at a time: a second request while one runs is already served by it.
    if (checkRunning_)
        return;
    checkRunning_ = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{checkRunning_};
    WorkInProgress work;
    QApplication::processEvents();
    NewMailArrived = false;
    DialBeforeTransfer(context_);
    // Senders the check adds to the book would not show in an open address book window.
    CloseAddressBookWindows();
    GetMailFromServer(TMailAccount::Main());
    QApplication::processEvents();
    for (int n = 1; n <= 5; ++n) {
        if (ProgramEnd::Requested())
            return; // the program is ending: no further account
        if (!Settings.MultiPOP[n - 1].Use)
            continue;
        try {
            GetMailFromServer(TMailAccount::MultiPOP(n));
        } catch (const std::exception& e) {
            HangUpAfterTransfer(context_);
            // Said as for the main account; the check ends here.
            MessageService::ShowError(e.what());
            return;
        }
        QApplication::processEvents();
    }
    HangUpAfterTransfer(context_);
    QApplication::processEvents();
    if (NewMailArrived && Settings.AdvOptions.UseFilters && !ProgramEnd::Requested()) {
        // The check has ended once the filter run has.
        RunMailboxFilters(std::exchange(finally.f, {}));
        QApplication::processEvents();
    }
}

void TMailMainForm::PlayMailSound(const char* name)
{
    MediaPlayer1->Play(FindFileNoCase(ProgramFolder(), name));
}

void TMailMainForm::GetMailFromServer(const TMailAccount& account)
{
    if (ProgramBusy || ProgramEnd::Requested())
        return;
    SystemTimer->stop();
    struct Restart {
        TMailMainForm& w;
        ~Restart()
        {
            w.MinutesLeft = Settings.Options.AutoCheckMinutes;
            w.SystemTimer->start();
        }
    } restart{*this};
    MailCheckCommand check(this, context_);
    check.Minimized = !MainWindowVisible;
    const MailCheckCommand::Outcome outcome = check.Run(account);
    if (ProgramEnd::Requested())
        return; // what the transfer stored is recorded; the program is ending
    if (outcome.Stored) {
        OpenMailboxWindow(1);
        PlayMailSound("NewMail.wav");
        NewMailArrived = true;
        SetStatusText(tr("You have new mail waiting."));
    } else {
        PlayMailSound("NoMail.wav");
        // A check that failed is not a check that found nothing.
        SetStatusText(outcome.Failure.empty() ? tr("You have no new mail waiting.")
                                              : tr("Mail check failed: ") + BytesToScreen(outcome.Failure));
    }
    QApplication::processEvents();
}
