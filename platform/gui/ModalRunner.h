#pragma once
// Shows dialogs modally. Tests install a hook that works the dialog and
// returns its result instead of entering a nested event loop.

#include <functional>

class QDialog;

class ModalRunner {
public:
    using Hook = std::function<int(QDialog*)>;
    // QDialog::exec(), or the hook's answer when one is set; Rejected unseen
    // once the program is ending.
    static int ShowModal(QDialog* dialog);
    static void SetHook(Hook hook);
};
