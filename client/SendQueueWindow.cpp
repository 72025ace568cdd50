/*
 * The main window's host of the send queue's run. Its only addition is a dial that writes
 * "Connecting..." and "Connected" in the main window's status field.
 */
#include "client/SendQueueWindow.h"

#include "client/TMailMainForm.h"

SendQueueWindow::SendQueueWindow(TMailMainForm& window, ClientContext& context)
    : SendingWindow(&window, context), window_(window)
{
}

void SendQueueWindow::Dial(std::function<void()> then)
{
    if (!DialUpInUse(context_))
        return then();
    window_.SetStatusText(TMailMainForm::tr("Connecting..."));
    DialBeforeTransfer(context_, [this, then = std::move(then)] {
        window_.SetStatusText(TMailMainForm::tr("Connected"));
        then();
    });
}
