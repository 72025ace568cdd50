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
    // Showing a splash window lets events run, and a signal acted on there
    // closes the dialog before its loop runs; exec would then wait for a
    // close that has been. Show it modal first, and run the loop only while
    // it is still open.
    const bool wasModal = dialog->testAttribute(Qt::WA_ShowModal);
    dialog->setAttribute(Qt::WA_ShowModal, true);
    dialog->setResult(QDialog::Rejected);
    dialog->show();
    const int result = dialog->isVisible() ? dialog->exec() : dialog->result();
    if (!wasModal)
        dialog->setAttribute(Qt::WA_ShowModal, false);
    return result;
}

void ModalRunner::SetHook(Hook hook) { TheHook() = std::move(hook); }
