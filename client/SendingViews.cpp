#include "client/SendingViews.h"

#include "client/TSendMailForm.h"
#include "platform/gui/ModalRunner.h"

#include <QMetaObject>
#include <utility>

SendingViews::SendingViews(QWidget* owner, std::function<std::shared_ptr<void>()> keep, std::function<void()> stop)
    : owner_(owner), keep_(std::move(keep)), stop_(std::move(stop))
{
}

SendingViews::~SendingViews() { Drop(); }

void SendingViews::Drop()
{
    delete view_.data();
    view_ = nullptr;
}

void SendingViews::Starting()
{
    Drop();
    view_ = new TSendMailForm(owner_.data(), [this] { stop_(); });
    shown_ = false;
    ShowLater();
}

void SendingViews::ShowStatus(const std::string& text)
{
    if (view_)
        view_->ShowStatus(text);
}

void SendingViews::ShowProgress(int position)
{
    if (view_)
        view_->ShowProgress(position);
}

void SendingViews::Ended(bool sent, std::function<void()> then)
{
    next_ = std::move(then);
    if (view_)
        view_->Finish(sent);
    ShowLater();
}

void SendingViews::Show()
{
    if (showing_)
        return;
    const std::shared_ptr<void> keep = keep_();
    showing_ = true;
    for (;;) {
        if (view_ && !shown_) {
            shown_ = true;
            ModalRunner::ShowModal(view_.data());
            // Not shown, as the program is ending: the send ends as Stop ends it.
            if (!next_) {
                stop_();
                break;
            }
        }
        if (!next_)
            break;
        Drop();
        std::exchange(next_, nullptr)();
    }
    showing_ = false;
}

void SendingViews::ShowLater()
{
    if (!showing_)
        QMetaObject::invokeMethod(
            this, [this] { Show(); }, Qt::QueuedConnection);
}
