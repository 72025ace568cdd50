/*
 * Holds what the sending runs share: Begin marks the work and dials once, NewSend and StartSend
 * create and start the send of one message, Stop cancels that send or flags the run, and Finish
 * reports the outcome once. The end of a send is posted and passed through the host before the
 * run's next step, and endPending_ keeps a Stop from acting in that gap.
 */
#include "client/core/SendingRun.h"

#include <QMetaObject>
#include <utility>

SendingRun::SendingRun(SendingRunHost& host) : host_(host) {}

SendingRun::~SendingRun() = default;

bool SendingRun::Begin(std::function<void()> then)
{
    if (started_)
        return false;
    started_ = true;
    work_.emplace();
    host_.Dial(std::move(then));
    return true;
}

MessageSend& SendingRun::NewSend(const std::string& server, std::int32_t port)
{
    send_ = std::make_unique<MessageSend>(host_, server, static_cast<std::uint16_t>(port));
    return *send_;
}

void SendingRun::StartSend(std::function<void(bool sent)> after)
{
    send_->OnEnded = [this, after = std::move(after)](bool sent) {
        endPending_ = true;
        // Posted: what follows may replace or end the send whose event this is.
        QMetaObject::invokeMethod(
            &posted_,
            [this, sent, after] {
                // endPending_ is cleared only once the host has handled the end, just before the
                // run goes on.
                host_.MessageEnded(sent, [this, after, sent] {
                    endPending_ = false;
                    after(sent);
                });
            },
            Qt::QueuedConnection);
    };
    host_.MessageStarting();
    send_->Start();
}

void SendingRun::Stop()
{
    // A second Stop while the first one's end is on its way changes nothing.
    if (finished_ || endPending_)
        return;
    if (send_ && send_->Running()) {
        if (host_.Ending())
            send_->StopForProgramEnd();
        else
            send_->Stop();
        return;
    }
    stopped_ = true;
}

void SendingRun::Finish(RunOutcome outcome)
{
    if (finished_)
        return;
    finished_ = true;
    work_.reset();
    if (OnFinished)
        OnFinished(outcome);
}
