#include "client/RunDialogs.h"

#include "platform/gui/ModalRunner.h"

#include <QDialog>
#include <QMetaObject>
#include <utility>

RunDialogs::RunDialogs(std::function<std::shared_ptr<void>()> keep, std::function<void()> stopped)
    : keep_(std::move(keep)), stopped_(std::move(stopped))
{
}

RunDialogs::~RunDialogs() { Drop(); }

void RunDialogs::Drop()
{
    delete dialog_.data();
    dialog_ = nullptr;
}

void RunDialogs::Open(QDialog* dialog)
{
    Drop();
    dialog_ = dialog;
    shown_ = false;
    ShowLater();
}

void RunDialogs::Then(std::function<void()> then)
{
    next_ = std::move(then);
    ShowLater();
}

void RunDialogs::Show()
{
    if (showing_)
        return;
    const std::shared_ptr<void> keep = keep_();
    showing_ = true;
    // Also when a step raises an error: the next dialog is shown again.
    struct Showing {
        bool& on;
        ~Showing() { on = false; }
    } showing{showing_};
    for (;;) {
        // A step that ended before its dialog came up shows it no more.
        if (dialog_ && !shown_ && !next_) {
            shown_ = true;
            ModalRunner::ShowModal(dialog_.data());
            // Closed by its Stop, or never shown as the program is ending.
            if (!next_)
                stopped_();
        }
        if (!next_)
            break;
        Drop();
        std::exchange(next_, nullptr)();
    }
}

void RunDialogs::ShowLater()
{
    if (!showing_)
        QMetaObject::invokeMethod(
            this, [this] { Show(); }, Qt::QueuedConnection);
}
