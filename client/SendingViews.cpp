/*
 * Passes a sending run's steps to the sending dialog that RunDialogs holds, with a new dialog for
 * each message. Status and progress sent while no dialog is open are dropped.
 */
#include "client/SendingViews.h"

#include "client/TSendMailForm.h"

#include <utility>

SendingViews::SendingViews(QWidget* owner, std::function<std::shared_ptr<void>()> keep, std::function<void()> stop)
    : owner_(owner), stop_(stop), dialogs_(std::move(keep), std::move(stop))
{
}

// The dialog gets owner as its parent while owner still exists, else none; dialogs_ owns it from
// then on.
void SendingViews::Starting() { dialogs_.Open(new TSendMailForm(owner_.data(), stop_)); }

void SendingViews::ShowStatus(const std::string& text)
{
    if (auto* view = dialogs_.Current<TSendMailForm>())
        view->ShowStatus(text);
}

void SendingViews::ShowProgress(int position)
{
    if (auto* view = dialogs_.Current<TSendMailForm>())
        view->ShowProgress(position);
}

void SendingViews::Ended(bool sent, std::function<void()> then)
{
    if (auto* view = dialogs_.Current<TSendMailForm>())
        view->Finish(sent);
    dialogs_.Then(std::move(then));
}
