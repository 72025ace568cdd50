// The main window's filter commands and the filter run over "Messages Received".

#include "client/TFiltersForm.h"
#include "client/TMailMainForm.h"
#include "client/TMailboxForm.h"
#include "client/core/FilterRun.h"
#include "client/core/MailboxFilters.h"
#include "client/core/WorkInProgress.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ProgramEnd.h"
#include "platform/gui/WaitCursor.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <optional>
#include <utility>

namespace {

// The window the user was in when the run began: one that stays open is
// that window, one the run closes is found again by its kind and mailbox.
struct FrontChild {
    QPointer<TChildForm> Window;
    TChildKind Kind = TChildKind::Other;
    int Mailbox = 0;
};

FrontChild FrontOf(TChildForm* active)
{
    if (!active)
        return {};
    return {active, active->Kind(), active->MailboxNumber()};
}

// Brings it to the front again over the windows the run reopened.
void BringBack(TMailMainForm& window, const FrontChild& front)
{
    TChildForm* found = front.Window;
    const auto children = window.Children();
    for (auto it = children.rbegin(); it != children.rend() && !found; ++it)
        if ((*it)->Kind() == front.Kind && (*it)->MailboxNumber() == front.Mailbox)
            found = *it;
    auto* frame = found ? qobject_cast<QMdiSubWindow*>(found->parentWidget()) : nullptr;
    if (!frame || frame->isHidden())
        return;
    frame->raise();
    window.MdiArea()->setActiveSubWindow(frame);
}

} // namespace

// What the window holds while the run works; a signalled end stops the run
// after the step at hand.
struct TMailMainForm::FilterRunning final : FilterRunHost {
    explicit FilterRunning(bool saveOpen) : SaveOpen(saveOpen) { Work.emplace(); }
    // A window that goes while its run works leaves no busy flag behind.
    ~FilterRunning() override
    {
        if (Ended)
            return;
        Settings.AdvOptions.SaveOpenWindows = SaveOpen;
        ProgramBusy = false;
    }
    void BetweenMessages(int, int) override
    {
        if (ProgramEnd::Requested())
            Run->Stop();
    }
    // The setting as it was before the run.
    bool SaveOpen;
    bool Ended = false;
    std::optional<WorkInProgress> Work;
    std::optional<WaitCursor> Wait;
    std::unique_ptr<FilterRun> Run;
    std::vector<std::function<void()>> WhenDone;
    FrontChild Front;
};

void TMailMainForm::MailboxFilters1Click() { RunFiltersDialog(this, context_); }

void TMailMainForm::KillList1Click() { RunKillListDialog(this, context_); }

void TMailMainForm::FilterBtnClick()
{
    if (ProgramBusy)
        return;
    if (Mailbox->MailBoxes().size() < kFirstUserMailbox)
        MessageService::ShowMessage("Error: No user mailboxes defined");
    else
        RunMailboxFilters();
}

void TMailMainForm::RunMailboxFilters(std::function<void()> whenDone)
{
    // One run at a time: a request while one works is served by it.
    if (filterRun_) {
        if (whenDone)
            filterRun_->WhenDone.push_back(std::move(whenDone));
        return;
    }
    struct Finally {
        std::function<void()> f;
        ~Finally()
        {
            if (f)
                f();
        }
    } finally{std::move(whenDone)};
    if (Mailbox->MailBoxes().size() < kFirstUserMailbox)
        return;
    const auto running = std::make_shared<FilterRunning>(Settings.AdvOptions.SaveOpenWindows);
    filterRun_ = running;
    try {
        EnableRunMenus(false);
        ProgramBusy = true;
        Settings.AdvOptions.SaveOpenWindows = true;
        running->Front = FrontOf(ActiveChild());
        // Compose and view windows stay open and usable during the run.
        SaveChildWindows(false);
        gauge_->hide();
        // The windows the user sees go for the run and come back after it.
        const auto children = Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if ((*it)->Kind() == TChildKind::ComposeWindow || (*it)->Kind() == TChildKind::ViewWindow)
                continue;
            (*it)->CloseWindow();
        }
        repaint();
        OpenMailboxWindow(1);
        if (auto* box = dynamic_cast<TMailboxForm*>(ActiveChild()); box && box->MailboxNumber() == 1) {
            running->Wait.emplace();
            running->Run = std::make_unique<FilterRun>(*Mailbox, LoadMailboxFilters(*Mailbox), box->RowsAsShown(),
                                                       *running);
        }
    } catch (...) {
        // Also after an error: the busy flag, the menus and the remembered setting.
        running->Ended = true;
        filterRun_.reset();
        running->Work.reset();
        Settings.AdvOptions.SaveOpenWindows = running->SaveOpen;
        ProgramBusy = false;
        EnableRunMenus(true);
        throw;
    }
    if (finally.f)
        running->WhenDone.push_back(std::exchange(finally.f, {}));
    if (!running->Run) {
        FilterRunEnded(RunOutcome::Done());
        return;
    }
    running->Run->OnFinished = [this](const RunOutcome& outcome) { FilterRunEnded(outcome); };
    // The windows closed above are gone before the first message is taken.
    running->Run->Start();
}

void TMailMainForm::FilterRunEnded(const RunOutcome& outcome)
{
    const std::shared_ptr<FilterRunning> running = std::move(filterRun_);
    // This is called from inside the run: it is freed once that call has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [running] {}, Qt::QueuedConnection);
    running->Wait.reset();
    const bool failed = !outcome.Completed && !(running->Run && running->Run->Stopped());
    std::exception_ptr problem;
    if (!failed) {
        try {
            if (running->Run)
                context_.CountsChanged();
            RestoreChildWindows();
            BringBack(*this, running->Front);
        } catch (...) {
            problem = std::current_exception();
        }
    }
    running->Ended = true;
    running->Work.reset();
    Settings.AdvOptions.SaveOpenWindows = running->SaveOpen;
    ProgramBusy = false;
    EnableRunMenus(true);
    for (auto& f : std::exchange(running->WhenDone, {}))
        Guarded(f);
    // Said last, as the command's error was once its continuations had run.
    if (failed)
        MessageService::ShowError(outcome.Reason);
    else if (problem)
        Guarded([&] { std::rethrow_exception(problem); });
}
