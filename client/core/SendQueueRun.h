#pragma once
// The send queue as one run: the dial before, every message of the pending
// mailbox in turn through the SMTP component, each one the server accepted
// moved to the sent mailbox, the first that fails ending the queue while it
// stays first, then the mail check when CheckWhenSending is on, and the
// hang-up. It advances on the component's events and posted steps only.

#include "client/core/MessageSend.h"
#include "client/core/RunOutcome.h"
#include "client/core/SendQueue.h"
#include "client/core/WorkInProgress.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class TAttachmentManager;
class TNMailBox;
struct TSettingsVariables;

// What the queue asks of the window that runs it. The MessageSendHost part
// shows the message going out.
class SendQueueHost : public MessageSendHost {
public:
    // The dial before the transfer, when one is to be made; then runs once it has ended.
    virtual void Dial(std::function<void()> then) = 0;
    // A message is about to go out: its view shows from now on.
    virtual void MessageStarting() = 0;
    // Its send has ended (sent or not): the view closes, and then runs once it has gone.
    virtual void MessageEnded(bool sent, std::function<void()> then) = 0;
    // The mail check after sending; then runs once it has ended.
    virtual void CheckMail(std::function<void()> then) = 0;
    virtual void HangUp() = 0;
    // The program is ending: the queue ends without a further message, box or check.
    virtual bool Ending() const = 0;
};

class SendQueueRun {
public:
    // settings are read while the run goes on; the objects outlive the run.
    SendQueueRun(SendQueueHost& host, TNMailBox& box, TAttachmentManager& attachments,
                 const TSettingsVariables& settings);
    ~SendQueueRun();
    SendQueueRun(const SendQueueRun&) = delete;
    SendQueueRun& operator=(const SendQueueRun&) = delete;

    void Start();
    // As the sending dialog's Stop (which a program end presses too): the
    // message going out is cancelled and counts as sent when the server had
    // accepted it. Between messages the queue ends where it is.
    void Stop();
    // Fired once; the run must not be destroyed inside it.
    std::function<void(const RunOutcome&)> OnFinished;

    static constexpr const char* kQueueFailed = "Error sending pending mail";

private:
    void SendFirst();
    void NextMessage();
    void AfterMessage(bool sent);
    void AfterSending();
    void Finish(RunOutcome outcome);
    bool Ending() const { return stopped_ || host_.Ending(); }

    SendQueueHost& host_;
    TNMailBox& box_;
    TAttachmentManager& attachments_;
    const TSettingsVariables& settings_;
    std::optional<SendQueue> queue_;
    std::unique_ptr<MessageSend> send_;
    std::optional<WorkInProgress> work_;
    bool started_ = false;
    bool stopped_ = false;
    bool finished_ = false;
    QObject posted_;
};
