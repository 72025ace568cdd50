/*
 * Acts as the exit run's host. The run calls back into it to save windows and settings, close
 * child windows, move the main window's gauge and status text, and take the MIME table. The wait
 * cursor is up from construction until Ended, which also reports a failure and calls the
 * continuation.
 */
#include "client/ExitWindow.h"

#include "client/TMailMainForm.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"
#include "store/TMimeManager.h"
#include "store/views/FormPosition.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>

namespace {

// Read once, as the exit starts.
ExitSettings SettingsNow()
{
    // The int64 cast comes before the multiply, so a large Waste does not overflow int; Waste 50
    // becomes 51200.
    return {std::int64_t(Settings.AdvOptions.Waste) * 1024, Settings.AdvOptions.EmptyTrashOnExit};
}

} // namespace

ExitWindow::ExitWindow(TMailMainForm& window, std::function<void()> whenEnded)
    : window_(window), whenEnded_(std::move(whenEnded)), run_(*window.Mailbox, *this, SettingsNow())
{
    wait_.emplace();
    // Set once run_ exists; the run itself starts only in Begin.
    run_.OnFinished = [this](const RunOutcome& outcome) { Ended(outcome); };
}

void ExitWindow::Ended(const RunOutcome& outcome)
{
    const std::shared_ptr<void> hold = Release();
    wait_.reset();
    if (outcome.Failure())
        MessageService::ShowError(outcome.Reason);
    // std::exchange empties whenEnded_ first, so the continuation runs at most once.
    if (const std::function<void()> whenEnded = std::exchange(whenEnded_, nullptr))
        whenEnded();
}

void ExitWindow::SaveOpenWindows() { window_.SaveChildWindows(); }

void ExitWindow::WriteSettings() { ::SaveSettings(); }

void ExitWindow::CloseChildren()
{
    FormPositionBatch places;
    const auto subs = window_.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    // Closes the newest child first and reactivates a form after each close; the collected
    // positions are written once, through Guarded.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        (*it)->close();
        window_.DoFormActivate();
    }
    Guarded([&] { places.Write(); });
}

int ExitWindow::GaugeValue() { return window_.Gauge()->value(); }

void ExitWindow::SetGaugeValue(int value) { window_.Gauge()->setValue(value); }

void ExitWindow::ShowStatus(const std::string& text) { window_.SetStatusText(BytesToScreen(text)); }

std::unique_ptr<TMimeManager> ExitWindow::TakeMimeTable() { return window_.TakeMimeTable(); }
