/*
 * Runs each settings dialog through one template. The settings are loaded, the dialog is filled
 * and shown modally, and only OK copies its values back and saves them; after any other result
 * nothing is saved.
 */
#include "client/SettingsCommands.h"

#include "client/TAdvOptionsForm.h"
#include "client/TMultiPOPSetupDlg.h"
#include "client/TOptionsForm.h"
#include "client/TSetupForm.h"
#include "platform/gui/ModalRunner.h"
#include "store/Settings.h"

#include <memory>

namespace {

// Fill, show, and on OK take over and save; loadFirst loads before the
// dialog exists (the additional accounts dialog), the others after.
template <class Dialog>
bool RunSettingsDialog(QWidget* owner, bool loadFirst, const std::function<void(Dialog&)>& afterLoad = {})
{
    // loadFirst decides whether the dialog's constructor already sees the loaded settings or runs
    // before they are loaded.
    if (loadFirst)
        LoadSettings();
    auto dialog = std::make_unique<Dialog>(owner);
    if (!loadFirst)
        LoadSettings();
    // afterLoad runs between the load and the fill; the options dialog uses it to restart the
    // countdown as the dialog opens.
    if (afterLoad)
        afterLoad(*dialog);
    dialog->FillFromSettings();
    if (ModalRunner::ShowModal(dialog.get()) != QDialog::Accepted)
        return false;
    dialog->CopyToSettings();
    SaveSettings();
    return true;
}

} // namespace

bool RunSetupDialog(QWidget* owner) { return RunSettingsDialog<TSetupForm>(owner, false); }

bool RunOptionsDialog(QWidget* owner, const std::function<void()>& restartCountdown)
{
    return RunSettingsDialog<TOptionsForm>(owner, false, [&](TOptionsForm&) {
        if (restartCountdown)
            restartCountdown();
    });
}

bool RunAdvancedOptionsDialog(QWidget* owner, const std::function<void(bool)>& setTrayActive)
{
    const bool ok = RunSettingsDialog<TAdvOptionsForm>(owner, false);
    // The tray setting is applied only after OK, with the value that has just been saved.
    if (ok && setTrayActive)
        setTrayActive(Settings.AdvOptions.MinimizeToTray);
    return ok;
}

bool RunMultiPOPSetupDialog(QWidget* owner) { return RunSettingsDialog<TMultiPOPSetupDlg>(owner, true); }
