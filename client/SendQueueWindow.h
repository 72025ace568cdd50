#pragma once
// The windows' side of the send queue's run (see client/core/SendQueueRun.h):
// it starts the run, shows each message it sends in the sending dialog,
// modally, and answers the run's questions.

#include "client/RunWindow.h"
#include "client/SendingViews.h"
#include "client/core/SendQueueRun.h"

#include <functional>
#include <memory>
#include <string>

class TMailMainForm;
struct ClientContext;

class SendQueueWindow final : public SendingRunHost, public RunWindow<SendQueueWindow> {
public:
    // Starts the queue; the window keeps itself until its run has ended.
    static std::shared_ptr<SendQueueWindow> Start(TMailMainForm& window, ClientContext& context);

    SendQueueWindow(TMailMainForm& window, ClientContext& context);

private:
    void Dial(std::function<void()> then) override;
    void MessageStarting() override { views_.Starting(); }
    void ShowStatus(const std::string& text) override { views_.ShowStatus(text); }
    void ShowProgress(int position) override { views_.ShowProgress(position); }
    void ShowBox(const SendingBox& box) override;
    void MessageEnded(bool sent, std::function<void()> then) override { views_.Ended(sent, std::move(then)); }
    void CheckMail(std::function<void()> then) override;
    void HangUp() override;
    bool Ending() const override;

    TMailMainForm& window_;
    ClientContext& context_;
    SendQueueRun run_;
    // The dialogs go before the run they show.
    SendingViews views_;
};
