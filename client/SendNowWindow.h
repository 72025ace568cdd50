#pragma once
// The windows' side of Send now's run (see client/core/SendNowRun.h) for a
// compose window: it starts the run, shows the sending dialog modally and
// answers the run's questions (see SendingWindow). It keeps itself until the
// run has ended, so the hang-up follows a compose window closed meanwhile.

#include "client/SendingWindow.h"
#include "client/core/SendNowRun.h"

#include <QPointer>
#include <functional>

class TNewMessageForm;

class SendNowWindow final : public SendingWindow<SendNowWindow, SendNowHost, SendNowRun> {
public:
    // Started by RunWindow::Start.
    explicit SendNowWindow(TNewMessageForm& window);

private:
    void Dial(std::function<void()> then) override;
    bool WindowOpen() const override { return window_; }
    SendNowMessage TakeMessage() override;
    void MarkKept() override;
    void CloseWindow() override;

    QPointer<TNewMessageForm> window_;
};
