#pragma once
// The windows' side of Send now's run (see client/core/SendNowRun.h) for a
// compose window: it starts the run, shows the sending dialog modally and
// answers the run's questions. It keeps itself until the run has ended, so
// the hang-up follows a compose window closed meanwhile.

#include "client/RunWindow.h"
#include "client/SendingViews.h"
#include "client/core/SendNowRun.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class TNewMessageForm;
struct ClientContext;

class SendNowWindow final : public SendNowHost, public RunWindow<SendNowWindow> {
public:
    static std::shared_ptr<SendNowWindow> Start(TNewMessageForm& window);

    explicit SendNowWindow(TNewMessageForm& window);

private:
    void Dial(std::function<void()> then) override;
    bool WindowOpen() const override { return window_; }
    SendNowMessage TakeMessage() override;
    void MessageStarting() override { views_.Starting(); }
    void ShowStatus(const std::string& text) override { views_.ShowStatus(text); }
    void ShowProgress(int position) override { views_.ShowProgress(position); }
    void ShowBox(const SendingBox& box) override;
    void MessageEnded(bool sent, std::function<void()> then) override { views_.Ended(sent, std::move(then)); }
    void MarkSent() override;
    void CheckMail(std::function<void()> then) override;
    void HangUp() override;
    bool Ending() const override;
    void CloseWindow() override;

    QPointer<TNewMessageForm> window_;
    // The main window's: it outlives the compose window.
    ClientContext& context_;
    SendNowRun run_;
    // The dialogs go before the run they show.
    SendingViews views_;
};
