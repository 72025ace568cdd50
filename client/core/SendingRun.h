#pragma once
// What the runs that send (the queue, Send now) share: the send of the
// message going out, its end reported once its view has gone, Stop, and the
// one outcome.

#include "client/core/MessageSend.h"
#include "client/core/RunOutcome.h"
#include "client/core/WorkInProgress.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class SendingRun {
public:
    SendingRun(const SendingRun&) = delete;
    SendingRun& operator=(const SendingRun&) = delete;

    // As the sending dialog's Stop (which a program end presses too): the
    // message going out is cancelled and counts as sent when the server had
    // accepted it; when the program ends after its end of data went out, its
    // reply is waited for first (MessageSend::StopForProgramEnd). Between
    // messages the run ends at its next step.
    void Stop();
    // Fired once; the run must not be destroyed inside it.
    std::function<void(const RunOutcome&)> OnFinished;

protected:
    explicit SendingRun(SendingRunHost& host);
    ~SendingRun();

    // Marks the work and dials; then runs once the dial has ended. False when started before.
    bool Begin(std::function<void()> then);
    // A new send of the current message to server.
    MessageSend& NewSend(const std::string& server, std::int32_t port);
    // Starts it; after runs with its end once its view has gone.
    void StartSend(std::function<void(bool sent)> after);
    void Finish(RunOutcome outcome);
    bool Ending() const { return stopped_ || host_.Ending(); }

    SendingRunHost& host_;
    std::unique_ptr<MessageSend> send_;
    bool stopped_ = false;
    bool finished_ = false;

private:
    std::optional<WorkInProgress> work_;
    bool started_ = false;
    // A send has ended and what follows has not run yet.
    bool endPending_ = false;
    QObject posted_;
};
