/*
 * Clears the main window for a filter run over mailbox 1 and restores it afterwards. MakeWay turns
 * the menus off and marks the store busy. It closes every child except compose and view windows,
 * keeping their message windows in held_, then reopens mailbox 1 and starts a FilterRun with this
 * object as host. Ended is reached from the run, or at once when mailbox 1 cannot be shown. It
 * restores the windows, the held message windows and the front window, then GiveBack resets the
 * state and every queued continuation runs.
 */
#include "client/FilterRunWindow.h"

#include "client/ClientContext.h"
#include "client/TMailMainForm.h"
#include "client/TMailboxForm.h"
#include "client/core/MailboxFilters.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <exception>
#include <utility>

FilterRunWindow::FilterRunWindow(TMailMainForm& window, ClientContext& context, std::function<void()> whenDone)
    : window_(window), context_(context), saveOpen_(Settings.AdvOptions.SaveOpenWindows)
{
    // work_ holds a WorkInProgress for the whole run; GiveBack resets it.
    work_.emplace();
    AlsoWhenDone(std::move(whenDone));
}

FilterRunWindow::~FilterRunWindow()
{
    if (gaveBack_)
        return;
    // Reached only when GiveBack never ran, as when the window goes while the run works.
    Settings.AdvOptions.SaveOpenWindows = saveOpen_;
    ClientContext::SetBusy(false);
}

// Empty functions are dropped, so Ended can call each entry without a test.
void FilterRunWindow::AlsoWhenDone(std::function<void()> whenDone)
{
    if (whenDone)
        whenDone_.push_back(std::move(whenDone));
}

void FilterRunWindow::BetweenMessages(int, int)
{
    // Checked between messages, so an ending program stops the run after the current message.
    if (ProgramEnd::Requested())
        run_->Stop();
}

void FilterRunWindow::Begin()
{
    try {
        MakeWay();
    } catch (...) {
        // Also after an error: the busy flag, the menus and the remembered setting.
        GiveBack();
        // exchange empties the list so each continuation runs once; each goes through Guarded, and
        // then the start's error is rethrown.
        for (auto& f : std::exchange(whenDone_, {}))
            Guarded(f);
        throw;
    }
}

void FilterRunWindow::MakeWay()
{
    window_.EnableRunMenus(false);
    ClientContext::SetBusy(true);
    Settings.AdvOptions.SaveOpenWindows = true;
    // Recorded before any window closes, so BringBackFront can find this window or its
    // replacement.
    if (TChildForm* active = window_.ActiveChild())
        front_ = {active, active->Kind(), active->MailboxNumber()};
    // Compose and view windows stay open and usable during the run.
    window_.SaveChildWindows(false);
    window_.Gauge()->hide();
    // The windows the user sees go for the run and come back after it; the
    // message windows they opened stay, and a list that goes closes its own.
    const auto children = window_.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->Kind() == TChildKind::ComposeWindow || (*it)->Kind() == TChildKind::ViewWindow)
            continue;
        // A mailbox window's message windows go into held_, tagged with its mailbox number, before
        // CloseWindow.
        if (auto* box = qobject_cast<TMailboxForm*>(*it))
            for (const auto& slot : box->Viewer->ReleaseMessageWindows())
                held_.push_back({box->MailboxNumber(), slot});
        (*it)->CloseWindow();
    }
    window_.repaint();
    window_.OpenMailboxWindow(1);
    auto* box = dynamic_cast<TMailboxForm*>(window_.ActiveChild());
    // No run was made on this path, so Ended skips CountsChanged.
    if (!box || box->MailboxNumber() != 1)
        return Ended(RunOutcome::Done());
    // Its list follows the messages the run takes out of the mailbox.
    HandBackMessageWindows(1);
    wait_.emplace();
    run_ = std::make_unique<FilterRun>(*context_.Mailbox, LoadMailboxFilters(*context_.Mailbox), box->RowsAsShown(),
                                       *this);
    run_->OnFinished = [this](const RunOutcome& outcome) { Ended(outcome); };
    // The windows closed above are gone before the first message is taken.
    run_->Start();
}

void FilterRunWindow::Ended(const RunOutcome& outcome)
{
    const std::shared_ptr<void> hold = Release();
    wait_.reset();
    std::exception_ptr problem;
    if (!outcome.Failure()) {
        try {
            if (run_)
                context_.CountsChanged();
            window_.RestoreChildWindows();
            // Walks a copy because each call rewrites held_; a mailbox listed twice finds nothing
            // left on its second call.
            for (const auto& h : std::vector<HeldMessageWindow>(held_))
                HandBackMessageWindows(h.Mailbox);
            BringBackFront();
        } catch (...) {
            // Kept rather than thrown, so GiveBack and the continuations still run; it is raised
            // last, inside Guarded.
            problem = std::current_exception();
        }
    }
    GiveBack();
    for (auto& f : std::exchange(whenDone_, {}))
        Guarded(f);
    // Said last, as the command's error was once its continuations had run.
    if (outcome.Failure())
        MessageService::ShowError(outcome.Reason);
    else if (problem)
        Guarded([&] { std::rethrow_exception(problem); });
}

void FilterRunWindow::GiveBack()
{
    // Set first, so the destructor does not restore the state a second time.
    gaveBack_ = true;
    work_.reset();
    Settings.AdvOptions.SaveOpenWindows = saveOpen_;
    ClientContext::SetBusy(false);
    window_.EnableRunMenus(true);
}

void FilterRunWindow::HandBackMessageWindows(int n)
{
    TMailboxForm* box = nullptr;
    // The !box test keeps the first matching mailbox window.
    for (TChildForm* c : window_.Children())
        if (c->Kind() == TChildKind::MailboxWindow && c->MailboxNumber() == n && !box)
            box = qobject_cast<TMailboxForm*>(c);
    // With no window for n, every held entry stays for a later call.
    if (!box)
        return;
    std::vector<HeldMessageWindow> others;
    for (auto& h : held_) {
        if (h.Mailbox == n)
            box->Viewer->AdoptMessageWindow(h.Slot);
        else
            others.push_back(std::move(h));
    }
    // Only entries for other mailboxes remain.
    held_ = std::move(others);
}

void FilterRunWindow::BringBackFront()
{
    // The QPointer is null once that window was destroyed; then the newest child of the same kind
    // and mailbox stands in.
    TChildForm* found = front_.Window;
    const auto children = window_.Children();
    for (auto it = children.rbegin(); it != children.rend() && !found; ++it)
        if ((*it)->Kind() == front_.Kind && (*it)->MailboxNumber() == front_.Mailbox)
            found = *it;
    auto* frame = found ? qobject_cast<QMdiSubWindow*>(found->parentWidget()) : nullptr;
    // A window that is not in a visible MDI frame is left where it is.
    if (!frame || frame->isHidden())
        return;
    frame->raise();
    window_.MdiArea()->setActiveSubWindow(frame);
}
