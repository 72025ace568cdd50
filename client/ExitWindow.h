#pragma once
// The windows' side of the program's exit (see client/core/ExitRun.h): it
// starts the exit's run once the main window has accepted its first close,
// shows its gauge and status in the main window under a wait cursor, and
// hands the window back once the run has ended.

#include "client/RunWindow.h"
#include "client/core/ExitRun.h"
#include "platform/gui/WaitCursor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TMailMainForm;

class ExitWindow final : public ExitHost, public RunWindow<ExitWindow> {
public:
    // The exit with the settings as they are when it is made; whenEnded runs once it has ended.
    ExitWindow(TMailMainForm& window, std::function<void()> whenEnded);

    // A signal during the exit (see ExitRun::Stop).
    void Stop() { run_.Stop(); }

private:
    void Begin() override { run_.Start(); }
    void SaveOpenWindows() override;
    void WriteSettings() override;
    void CloseChildren() override;
    int GaugeValue() override;
    void SetGaugeValue(int value) override;
    void ShowStatus(const std::string& text) override;
    std::unique_ptr<TMimeManager> TakeMimeTable() override;
    void Ended(const RunOutcome& outcome);

    TMailMainForm& window_;
    std::function<void()> whenEnded_;
    std::optional<WaitCursor> wait_;
    ExitRun run_;
};
