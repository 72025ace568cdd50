#pragma once
// The windows' side of the send queue's run (see client/core/SendQueueRun.h):
// it starts the run, shows each message it sends in the sending dialog,
// modally, and answers the run's questions (see SendingWindow).

#include "client/SendingWindow.h"
#include "client/core/SendQueueRun.h"

#include <functional>

class TMailMainForm;

class SendQueueWindow final : public SendingWindow<SendQueueWindow, SendingRunHost, SendQueueRun> {
public:
    // Started by RunWindow::Start.
    SendQueueWindow(TMailMainForm& window, ClientContext& context);

private:
    // The dial says itself in the main window's status field.
    void Dial(std::function<void()> then) override;

    TMailMainForm& window_;
};
