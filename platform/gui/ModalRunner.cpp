#include "platform/gui/ModalRunner.h"

#include "platform/gui/MessageService.h"
#include "platform/gui/ProgramEnd.h"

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
    if (TheHook()) {
        dialog->show();
        const int result = TheHook()(dialog);
        dialog->hide();
        return result;
    }
    return dialog->exec();
}

void ModalRunner::SetHook(Hook hook) { TheHook() = std::move(hook); }
