// The main window's start-up, shutdown and the list of open windows.

#include "client/ExitWindow.h"
#include "client/TFlash.h"
#include "client/TMailMainForm.h"
#include "client/SettingsCommands.h"
#include "client/WindowFactories.h"
#include "client/core/KeptComposeTexts.h"
#include "client/core/WorkInProgress.h"
#include "controls/TRotateLabel.h"
#include "controls/TTrayIcon.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/WaitCursor.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "store/views/FormPosition.h"
#include "store/Settings.h"
#include "store/TAddressBook.h"
#include "store/TMimeManager.h"
#include "store/TNMailBox.h"
#include "store/TWinRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// How often a signalled end looks whether the closed dialogs have returned,
// and how long it waits for them before it ends the event loop regardless.
constexpr int kEndPollMs = 20;
constexpr int kEndWaitLimitMs = 5000;

} // namespace

void TMailMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (startedUp_)
        return; // shown again after the tray: the start-up ran already
    startedUp_ = true;
    SetupDialogsShown = false;
    try {
        RestoreFormPosition(this, "MainForm");
    } catch (const std::exception&) {
        // The window keeps its place; the settings read of the start-up
        // reports a file it cannot read, once.
    }
    Guarded([this] { DoStartup(); });
}

void TMailMainForm::DoStartup()
{
    WaitCursor wait;
    startupRunning_ = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{startupRunning_};
    // A signal during the start-up ends it at the next step; nothing is written.
    const auto ending = [] { return ProgramEnd::Requested(); };
    {
        auto splash = std::make_unique<TFlash>(this);
        splash->BuildLabel->SetCaption(BuildText());
        splash->TitleLabel->SetCaption(TitleText());
        ModalRunner::ShowModal(splash.get());
    }
    if (ending())
        return;
    CreateRASSetupForm();
    MailboxList.clear();
    const std::string folder = ProgramFolder();
    SettingsKey = BuildSettingsKey(folder);
    Mailbox->SetIniFile(SettingsKey);
    SettingsProblem = [](const std::string& text) { MessageService::MessageDlg(text, MsgDlgType::Warning, mbOK); };
    LoadSettings();
    if (ending())
        return;
    TrayIcon1->SetActive(Settings.AdvOptions.MinimizeToTray);
    Mailbox->SetMailBoxes(MailboxList);
    const auto tellMoveRecords = [this] {
        for (const std::string& text : std::exchange(Mailbox->MoveRecordReports, {}))
            MessageService::MessageDlg(text, MsgDlgType::Warning, mbOK);
    };
    try {
        Mailbox->SetMailBoxDirectory(folder + "mailbox/");
    } catch (...) {
        tellMoveRecords(); // also when the folder's error ends the start-up
        throw;
    }
    tellMoveRecords();
    // A book that cannot be read is said once; the start-up goes on without it.
    Guarded([&] { AddressBook2->SetDirectory(folder); });
    context_.MimeTable = nullptr;
    mimeTable_ = std::make_unique<TMimeManager>(folder + "mime.def");
    context_.MimeTable = mimeTable_.get();
    MinutesLeft = Settings.Options.AutoCheckMinutes;
    // Read before the check: a filter run after it records its own list.
    const SavedWindows saved = ReadSavedWindows();
    if (Settings.Options.AutoCheckStart) {
        // The rest of the start-up follows the check and the filter run after it.
        CheckMail2Click([this, saved] { Guarded([&] { FinishStartup(saved); }); });
        return;
    }
    FinishStartup(saved);
}

void TMailMainForm::FinishStartup(const SavedWindows& saved)
{
    const auto ending = [] { return ProgramEnd::Requested(); };
    if (ending())
        return;
    if (Settings.User.Name.empty() || Settings.User.ID.empty() || Settings.SMTP.Server.empty() ||
        Settings.POP3.Server.empty()) {
        Setup1Click();
        Options1Click();
        AdvancedOptions1Click();
        SetupDialogsShown = true;
    }
    if (ending())
        return;
    RestoreChildWindows(saved);
    if (ending())
        return;
    TellKeptComposeTexts();
    if (ending())
        return;
    if (const QStringList args = QCoreApplication::arguments(); args.size() > 1)
        CommandLineCompose(args.at(1).toStdString());
    startupDone_ = true;
    if (OnStartedUp)
        OnStartedUp();
}

void TMailMainForm::OpenMailboxWindow(int n)
{
    QApplication::processEvents();
    const auto children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->Kind() == TChildKind::MailboxWindow && (*it)->MailboxNumber() == n) {
            QWidget* frame = (*it)->parentWidget();
            frame->show();
            mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frame));
            return;
        }
    }
    if (QMdiSubWindow* sub = AddNewChild(TChildKind::MailboxWindow, n)) {
        sub->show();
        mdi_->setActiveSubWindow(sub);
    }
}

QMdiSubWindow* TMailMainForm::AddNewChild(TChildKind kind, int number)
{
    TChildForm* window = WindowFactories::Make(kind, context_, number);
    return window ? AddChild(window) : nullptr;
}

void TMailMainForm::SaveChildWindows(bool closeViewWindows)
{
    if (!Settings.AdvOptions.SaveOpenWindows)
        return;
    gauge_->show();
    TWinRegistry reg(ClientContext::SettingsKey());
    reg.BeginUpdate();
    reg.EraseSection("SavedChildWindows");
    reg.WriteInteger("SavedChildWindows", "NrOfOpenMailboxes", 0);
    TChildForm* active = ActiveChild();
    reg.WriteBool("MailBox", "MailBoxManagerOnTop", active && active->Kind() == TChildKind::MailboxManager);
    const int mailboxes = static_cast<int>(Mailbox->MailBoxes().size());
    int count = 0;
    bool managerOpen = false;
    for (TChildForm* c : Children()) {
        if (c->Kind() == TChildKind::MailboxManager)
            managerOpen = true;
        if (c->Kind() != TChildKind::MailboxWindow || c->MailboxNumber() < 1 || c->MailboxNumber() > mailboxes)
            continue;
        ++count;
        reg.WriteInteger("SavedChildWindows", "OpenMBWindow" + std::to_string(count), c->MailboxNumber());
    }
    reg.WriteBool("MailBox", "MailBoxManagerOpen", managerOpen);
    reg.WriteInteger("SavedChildWindows", "NrOfOpenMailboxes", count);
    reg.EndUpdate();
    if (!closeViewWindows)
        return;
    FormPositionBatch places;
    const auto children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->Kind() == TChildKind::ViewWindow)
            (*it)->CloseWindow();
    Guarded([&] { places.Write(); });
}

TMailMainForm::SavedWindows TMailMainForm::ReadSavedWindows()
{
    SavedWindows saved;
    try {
        TWinRegistry reg(ClientContext::SettingsKey());
        const int n = reg.ReadInteger("SavedChildWindows", "NrOfOpenMailboxes", 0);
        for (int k = 1; k <= n; ++k)
            saved.Mailboxes.push_back(reg.ReadInteger("SavedChildWindows", "OpenMBWindow" + std::to_string(k), 0));
        saved.ManagerOpen = reg.ReadBool("MailBox", "MailBoxManagerOpen", true);
        saved.ManagerOnTop = reg.ReadBool("MailBox", "MailBoxManagerOnTop", true);
    } catch (const std::exception&) {
        // Said where the list is used, and only when it is.
        saved = SavedWindows{};
        saved.Problem = std::current_exception();
    }
    return saved;
}

void TMailMainForm::RestoreChildWindows()
{
    if (Settings.AdvOptions.SaveOpenWindows)
        RestoreChildWindows(ReadSavedWindows());
}

void TMailMainForm::RestoreChildWindows(const SavedWindows& saved)
{
    if (!Settings.AdvOptions.SaveOpenWindows)
        return;
    if (saved.Problem)
        std::rethrow_exception(saved.Problem);
    const int mailboxes = static_cast<int>(Mailbox->MailBoxes().size());
    try {
        for (const int m : saved.Mailboxes) {
            // A number left from a longer mailbox list names no mailbox now.
            if (m > 0 && m <= mailboxes)
                OpenMailboxWindow(m);
        }
    } catch (const std::exception& e) {
        // The first failure ends the reopening, and says why (a damaged mailbox names its file).
        MessageService::ShowError(e.what());
    }
    if (saved.ManagerOpen) {
        MailBoxManClick();
        for (TChildForm* c : Children()) {
            if (c->Kind() != TChildKind::MailboxManager)
                continue;
            auto* frame = qobject_cast<QMdiSubWindow*>(c->parentWidget());
            if (!frame)
                break;
            if (saved.ManagerOnTop) {
                frame->raise();
                mdi_->setActiveSubWindow(frame);
            } else {
                frame->lower();
                // The window now in front becomes the active one, so a click on
                // the manager picks it and brings it forward, as on any window behind.
                const auto stack = mdi_->subWindowList(QMdiArea::StackingOrder);
                if (stack.back() != frame)
                    mdi_->setActiveSubWindow(stack.back());
            }
            break;
        }
    }
}

void TMailMainForm::TellKeptComposeTexts()
{
    const std::string folder = ProgramFolder();
    const std::vector<std::string> kept = KeptComposeTexts::Listed(folder);
    if (kept.empty())
        return;
    MessageService::MessageDlg(KeptComposeTexts::Notice(kept), MsgDlgType::Information, mbOK);
    // A box the end closed unread is shown again next time.
    if (!ProgramEnd::Requested())
        KeptComposeTexts::ForgetList(folder);
}

bool TMailMainForm::ShutdownRefused()
{
    if (!WorkInProgress::Any() && !ClientContext::Busy())
        return false;
    MessageService::MessageDlg(
        "Zelvik Mail is still working on your mail. Close it again when the current task "
        "has finished.",
        MsgDlgType::Information, mbOK);
    return true;
}

void TMailMainForm::SignalClose()
{
    // A signal cannot be answered: the open dialogs and boxes close as Cancel
    // or Stop, and once they and any running work have returned, the window
    // closes as Exit closes it.
    ProgramEnd::Request();
    if (ExitRunning())
        exit_.lock()->Stop(); // the exit is running: it leaves out what can wait
    if (endTimer_)
        return;
    endTimer_ = new QTimer(this);
    endTimer_->setInterval(kEndPollMs);
    endStarted_.start();
    connect(endTimer_, &QTimer::timeout, this, [this] {
        const bool ready = ProgramEnd::ModalDepth() == 0 && !WorkInProgress::Any() && !ClientContext::Busy() &&
                           !startupRunning_ && !closing_;
        if (ready) {
            endTimer_->stop();
            close();
        } else if (endStarted_.elapsed() > kEndWaitLimitMs) {
            const bool exiting = ExitRunning();
            if (exiting && ProgramEnd::ModalDepth() == 0)
                return; // the exit holds no loop: it runs to its end and ends the program
            // Something still holds a loop of its own: end every loop, so the
            // program is gone within seconds whatever runs. An exit waiting in
            // one ends as soon as it has returned.
            endTimer_->stop();
            if (exiting)
                exit_.lock()->Stop();
            QCoreApplication::exit(0);
        }
    });
    endTimer_->start();
}

void TMailMainForm::CloseRequestedWhileBlocked()
{
    // A dialog the user opened simply holds the close, as any modal dialog does.
    if (WorkInProgress::Any() || ClientContext::Busy())
        close(); // refused with the box that says why
}

void TMailMainForm::closeEvent(QCloseEvent* e)
{
    if (closing_) {
        // A running exit closes the window itself once it has ended.
        if (ExitRunning())
            e->ignore();
        else
            e->accept();
        return;
    }
    const bool ending = ProgramEnd::Requested();
    if (!startupDone_) {
        // Closed before the start-up finished: every file stays as it was.
        closing_ = true;
        DeleteTempFiles();
        e->accept();
        Closed();
        return;
    }
    if (!ending && ShutdownRefused()) {
        e->ignore();
        return;
    }
    // A signal is not refused: nobody is there to answer a question.
    for (TChildForm* c : Children()) {
        // A close query that fails is said and keeps everything open.
        bool may = false;
        Guarded([&] { may = c->CanClose(); });
        if (!may && !ending) {
            e->ignore();
            return;
        }
    }
    closing_ = true;
    e->ignore();
    Guarded([this] { StartExit(); });
}

void TMailMainForm::Closed()
{
    if (OnClosed)
        Guarded([this] { OnClosed(); });
}

void TMailMainForm::StartExit()
{
    ExitWindow::Start(&exit_, *this, [this] {
        Guarded([this] { FormDestroy(); });
        close(); // accepted: the exit has ended
        Closed();
    });
}

bool TMailMainForm::ExitRunning() const { return StillRunning(exit_); }

std::unique_ptr<TMimeManager> TMailMainForm::TakeMimeTable()
{
    context_.MimeTable = nullptr;
    return std::move(mimeTable_);
}

void TMailMainForm::FormDestroy()
{
    SaveFormPosition(this, "MainForm");
    DeleteTempFiles();
    FreeRASSetupForm();
}

void TMailMainForm::DeleteTempFiles()
{
    for (const auto& path : context_.TempFiles)
        std::remove(path.c_str());
    context_.TempFiles.clear();
}
