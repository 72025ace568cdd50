#pragma once
// The main window's settings commands: each opens its dialog filled from the
// stored settings and, on OK, takes the dialog's values and saves them all.

#include <functional>

class QWidget;

// Each returns true when the dialog closed with OK and the settings were saved.
bool RunSetupDialog(QWidget* owner);
// restartCountdown runs as the dialog opens (the automatic check starts its count again).
bool RunOptionsDialog(QWidget* owner, const std::function<void()>& restartCountdown = {});
// setTrayActive gets the new MinimizeToTray after OK.
bool RunAdvancedOptionsDialog(QWidget* owner, const std::function<void(bool)>& setTrayActive = {});
bool RunMultiPOPSetupDialog(QWidget* owner);
