/*
 * Runs dialogs modally, or answers Cancel unseen once the program is ending, with a replaceable
 * hook that can answer in place of the user. Guarded shows a std::exception's text as an error and
 * lets other exceptions pass.
 */
#include "platform/ModalRunner.h"

#include "platform/MessageService.h"
#include "platform/ProgramEnd.h"

#include <QDialog>
#include <exception>

namespace {
ModalRunner::Hook& TheHook()
{
    static ModalRunner::Hook hook;
    return hook;
}
} // namespace

int ModalRunner::ShowModal(QDialog* dialog)
{
    // The program is ending: the dialog answers as Cancel would, unseen.
    if (ProgramEnd::Requested())
        return QDialog::Rejected;
    ProgramEnd::ModalScope modal;
    // With a hook set, the dialog is only shown, without its own event loop, and the hook's return
    // value is the result.
    if (TheHook()) {
        dialog->show();
        const int result = TheHook()(dialog);
        dialog->hide();
        return result;
    }
    return dialog->exec();
}

void ModalRunner::SetHook(Hook hook) { TheHook() = std::move(hook); }

void Guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        MessageService::ShowError(e.what());
    }
}
