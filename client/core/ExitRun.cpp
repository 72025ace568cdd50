#include "client/core/ExitRun.h"

#include "store/TMimeManager.h"
#include "store/TNMailBox.h"

#include <exception>
#include <optional>
#include <utility>

namespace {

constexpr int kTrashMailbox = 3;

} // namespace

ExitRun::ExitRun(TNMailBox& store, ExitHost& host, ExitSettings settings)
    : store_(store), host_(host), settings_(settings)
{
    // A zero-time step: what the step before posted (the gauge's repaint,
    // the closed windows' deletion) lands before the next one.
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Advance(); });
}

void ExitRun::Start()
{
    if (step_ != Step::Idle)
        return;
    step_ = Step::SaveOpenWindows;
    timer_.start();
}

void ExitRun::Stop()
{
    if (!Running() || stopped_)
        return;
    stopped_ = true;
    if (inStep_)
        return; // the step ends first, then the rest runs (see Advance)
    timer_.stop();
    while (Running())
        RunStep();
}

void ExitRun::Advance()
{
    RunStep();
    if (!Running())
        return;
    if (!stopped_) {
        timer_.start();
        return;
    }
    // Stopped while the step waited in a loop of the window's: nothing is
    // left to wait for, and the loop that would run the timer may be ending.
    while (Running())
        RunStep();
}

void ExitRun::RunStep()
{
    inStep_ = true;
    // Set when the exit has ended; it is said once the step is over.
    std::optional<RunOutcome> end;
    try {
        switch (step_) {
        case Step::SaveOpenWindows:
            host_.SaveOpenWindows();
            step_ = Step::SaveSettings;
            break;
        case Step::SaveSettings:
            host_.WriteSettings();
            step_ = Step::CloseChildren;
            break;
        case Step::CloseChildren:
            host_.CloseChildren();
            step_ = Step::EmptyTrash;
            break;
        case Step::EmptyTrash:
            if (settings_.EmptyTrashOnExit)
                store_.EmptyMailBox(kTrashMailbox);
            mailboxes_ = static_cast<int>(store_.MailBoxes().size());
            gaugeStep_ = mailboxes_ > 0 ? (100 - host_.GaugeValue()) / mailboxes_ : 0;
            mailbox_ = 1;
            step_ = Step::Compact;
            break;
        case Step::Compact:
            if (!stopped_ && mailbox_ <= mailboxes_) {
                CompactNext();
                ++mailbox_;
                break;
            }
            step_ = Step::SaveMimeTable;
            [[fallthrough]];
        case Step::SaveMimeTable:
            if (const std::unique_ptr<TMimeManager> table = host_.TakeMimeTable())
                table->Save();
            host_.SetGaugeValue(100);
            end = RunOutcome::Done();
            break;
        case Step::Idle:
        case Step::Done:
            break;
        }
    } catch (const std::exception& e) {
        end = RunOutcome::Failed(e.what());
    } catch (...) {
        end = RunOutcome::Failed("An unexpected error occurred");
    }
    inStep_ = false;
    if (end)
        Finish(*end);
}

void ExitRun::CompactNext()
{
    const int value = host_.GaugeValue() + gaugeStep_;
    host_.SetGaugeValue(value >= 100 ? 100 : value);
    try {
        // The header alone tells; the whole index is read only to compact.
        if (store_.MailBoxTrashSize(mailbox_) > settings_.WasteLimitBytes)
            store_.CompactMailBoxOf(mailbox_);
    } catch (const std::exception& e) {
        // The store keeps the mailbox as it was; say so and go on.
        host_.ShowStatus("Could not compact " + store_.MailBoxTitle(mailbox_) + ": " + e.what());
    }
}

void ExitRun::Finish(const RunOutcome& outcome)
{
    step_ = Step::Done;
    timer_.stop();
    // Last: the window may close itself from here.
    if (OnFinished)
        OnFinished(outcome);
}
