// The main window's mail check: every account in use, one "Getting Mail"
// dialog each, the sounds and status texts, and the automatic check.

#include "client/SoundPlayer.h"
#include "client/TGetMailForm.h"
#include "client/TMailMainForm.h"
#include "client/WorkInProgress.h"
#include "platform/MessageService.h"
#include "platform/ModalRunner.h"
#include "platform/ProgramEnd.h"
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

namespace {

std::uint16_t PortOf(std::int32_t port)
{
    // Out of range names no port: the connection is refused and said so.
    return port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

} // namespace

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

void TMailMainForm::CheckMail2Click()
{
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
    GetMailFromServer(Settings.POP3.Server, "uidl.lst", Settings.Options.DeleteFromHost, Settings.POP3.Password,
                      Settings.User.ID, Settings.POP3.Port);
    QApplication::processEvents();
    for (int n = 1; n <= 5; ++n) {
        const TMultiPOPAccount& account = Settings.MultiPOP[n - 1];
        if (ProgramEnd::Requested())
            return; // the program is ending: no further account
        if (!account.Use)
            continue;
        try {
            GetMailFromServer(account.Server, "uidl" + std::to_string(n) + ".lst", account.DeleteFromHost,
                              account.Password, account.UserID, account.Port);
        } catch (const std::exception& e) {
            // Said as for the main account; the check ends here.
            MessageService::ShowError(e.what());
            return;
        }
        QApplication::processEvents();
    }
}

void TMailMainForm::PlayMailSound(const char* name)
{
    MediaPlayer1->Play(FindFileNoCase(ProgramFolder(), name));
}

void TMailMainForm::GetMailFromServer(const std::string& Server, const std::string& UIDLFile, bool DeleteFromHost,
                                      const std::string& Password, const std::string& UserID, std::int32_t Port)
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
    if (Settings.AdvOptions.OverrideUIDL)
        std::remove((Mailbox->MailBoxDirectory() + UIDLFile).c_str());
    auto form = std::make_unique<TGetMailForm>(this, *Mailbox, *AttachmentManager, *AddressBook2);
    form->UIDLFileName = UIDLFile;
    form->DeleteFromHostNow = DeleteFromHost;
    if (!MainWindowVisible)
        form->setWindowState(Qt::WindowMinimized);
    form->Status->setText(tr("Connecting to ") + BytesToScreen(Server));
    form->GetMail1->Mail_Server = Server;
    form->GetMail1->Mail_Port = PortOf(Port);
    form->GetMail1->User_ID = UserID;
    form->GetMail1->User_Password = Password;
    ModalRunner::ShowModal(form.get());
    // A message completed in the moment of a stop is still stored.
    QApplication::processEvents();
    Guarded([&] { form->FinishTransfer(); });
    if (ProgramEnd::Requested())
        return; // what the transfer stored is recorded; the program is ending
    if (form->MessageStored) {
        OpenMailboxWindow(1);
        PlayMailSound("NewMail.wav");
        NewMailArrived = true;
        SetStatusText(tr("You have new mail waiting."));
    } else {
        PlayMailSound("NoMail.wav");
        // A check that failed is not a check that found nothing.
        SetStatusText(form->Failure.empty() ? tr("You have no new mail waiting.")
                                            : tr("Mail check failed: ") + BytesToScreen(form->Failure));
    }
    form.reset();
    QApplication::processEvents();
}
