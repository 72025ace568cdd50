#pragma once
// The send queue as one run: the dial before, every message of the pending
// mailbox in turn through the SMTP component, each one the server accepted
// moved to the sent mailbox, the first that fails ending the queue while it
// stays first (one sent whose move failed stays, marked as sent, and is
// moved by the next run without being sent again), then the mail check
// when CheckWhenSending is on, and the hang-up. A message the program's end
// cut off before the server answered its end of data stays, marked, and the
// next run asks whether to send it again. It advances on the component's
// events and posted steps only.

#include "client/core/SendQueue.h"
#include "client/core/SendingRun.h"

#include <exception>
#include <functional>
#include <optional>

class TAttachmentManager;
class TNMailBox;
struct TSettingsVariables;

class SendQueueRun : public SendingRun {
public:
    // settings are read while the run goes on; the objects outlive the run.
    SendQueueRun(SendingRunHost& host, TNMailBox& box, TAttachmentManager& attachments,
                 const TSettingsVariables& settings);

    void Start();

    static constexpr const char* kQueueFailed = "Error sending pending mail";

private:
    void SendFirst();
    // resend: the first message goes out although it is marked unanswered (the user said so).
    void NextMessage(bool resend = false);
    void MoveAlreadySent();
    // Asks what becomes of the first message, marked unanswered, and goes on as told.
    void AskUnanswered();
    // move (of a message that went out), then the next message or the box that says where it is.
    void MoveThenNext(const std::function<void()>& move);
    // The box of a message that went out and could not be moved.
    void MoveFailed(const std::exception& e);
    void AfterMessage(bool sent);
    void AfterSending();

    TNMailBox& box_;
    TAttachmentManager& attachments_;
    const TSettingsVariables& settings_;
    std::optional<SendQueue> queue_;
};
