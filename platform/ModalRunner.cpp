#include "platform/ModalRunner.h"

#include "platform/MessageService.h"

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
