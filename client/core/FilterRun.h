#pragma once
// The filter run over "Messages Received": steps of the pass on a zero-time
// timer, each short, so the windows stay usable between them. It uses no
// selection of the store, and what it decided is moved at the end of each
// step, so whenever it ends nothing decided is left undone.

#include "client/core/MailboxFilters.h"
#include "client/core/RunOutcome.h"

#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

class TNMailBox;

class FilterRunHost {
public:
    virtual ~FilterRunHost() = default;
    // Between two steps, after whatever else ran since the last one: the
    // messages taken and moved so far. The host may Stop() the run here.
    virtual void BetweenMessages(int taken, int moved) = 0;
};

class FilterRun {
public:
    // Why a stopped run ended short.
    static constexpr const char* kStopped = "The filter run was stopped";

    // How long a step takes messages before it moves them and lets other work run.
    static constexpr std::chrono::milliseconds kStepTime{20};

    // rows: the order of mailbox 1 as its list shows it, read afresh at each
    // step; stepTime and stepMoveBytes: as the pass's (zero time: one message a step).
    FilterRun(TNMailBox& store, std::vector<MailboxFilter> filters, MessageRows rows, FilterRunHost& host,
              MailboxFilterPass::StepTime stepTime = kStepTime,
              std::int64_t stepMoveBytes = MailboxFilterPass::kStepMoveBytes);
    // A run that has not ended ends without OnFinished.
    ~FilterRun() = default;
    FilterRun(const FilterRun&) = delete;
    FilterRun& operator=(const FilterRun&) = delete;

    // The first step is taken on the next turn of the event loop.
    void Start();
    // Ends the run after the step at hand, its moves done, as a signal to end
    // the program does; at once when none is.
    void Stop();
    int Moved() const { return pass_.Moved(); }

    // Once: completed, failed with the store's error, or stopped short (kStopped).
    std::function<void(const RunOutcome&)> OnFinished;

private:
    void Step();
    void Finish(const RunOutcome& outcome);

    MailboxFilterPass pass_;
    MessageRows rows_;
    FilterRunHost& host_;
    MailboxFilterPass::StepTime stepTime_;
    QTimer timer_;
    bool started_ = false, inStep_ = false, stopped_ = false, finished_ = false;
};
