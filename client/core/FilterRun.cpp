/*
 * Drives a MailboxFilterPass over the rows one zero-time timer event at a time, so the host's
 * window runs between steps. Each tick first calls the host's BetweenMessages once messages have
 * been taken, then makes one pass step bounded by stepTime, and rearms the timer while the pass
 * reports more. Finish reports Done, Stopped or an exception's Failed through OnFinished, at most
 * once.
 */
#include "client/core/FilterRun.h"

#include <exception>
#include <utility>

FilterRun::FilterRun(TNMailBox& store, std::vector<MailboxFilter> filters, MessageRows rows, FilterRunHost& host,
                     MailboxFilterPass::StepTime stepTime, std::int64_t stepMoveBytes)
    : pass_(store, std::move(filters)), rows_(std::move(rows)), host_(host), stepTime_(stepTime)
{
    pass_.SetStepMoveBytes(stepMoveBytes);
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
}

void FilterRun::Start()
{
    if (started_ || finished_)
        return;
    started_ = true;
    timer_.start();
}

void FilterRun::Stop()
{
    if (finished_ || stopped_)
        return;
    stopped_ = true;
    // From inside a step the run ends once the host's call has returned.
    if (inStep_)
        return;
    timer_.stop();
    Finish(RunOutcome::StoppedShort(kStopped));
}

void FilterRun::Step()
{
    inStep_ = true;
    // The host is called before stopped_ is checked, so a Stop made from BetweenMessages ends the
    // run in this same step.
    if (pass_.Taken() > 0)
        host_.BetweenMessages(pass_.Taken(), pass_.Moved());
    if (stopped_) {
        inStep_ = false;
        Finish(RunOutcome::StoppedShort(kStopped));
        return;
    }
    bool more = false;
    try {
        more = pass_.Step(rows_, stepTime_);
    } catch (const std::exception& e) {
        inStep_ = false;
        Finish(RunOutcome::Failed(e.what()));
        return;
    } catch (...) {
        inStep_ = false;
        Finish(RunOutcome::Failed("An unexpected error occurred"));
        return;
    }
    inStep_ = false;
    if (!more) {
        Finish(RunOutcome::Done());
        return;
    }
    timer_.start();
}

void FilterRun::Finish(const RunOutcome& outcome)
{
    // A Stop after the run ended, or a second end, reports nothing more.
    if (finished_)
        return;
    finished_ = true;
    // The handler may free the run: nothing of it is touched afterwards.
    if (auto done = std::move(OnFinished))
        done(outcome);
}
