#pragma once
// How a flow of several steps (a mail check, the send queue, a filter run,
// the exit) ended: completed, stopped short by its Stop (the button or the
// end of the program), or failed with its reason.

#include <string>
#include <utility>

struct RunOutcome {
    bool Completed = true;
    // Ended short by a Stop, not by a failure.
    bool Stopped = false;
    // Why the run failed or stopped short; empty when it completed.
    std::string Reason;

    static RunOutcome Done() { return {}; }
    static RunOutcome Failed(std::string reason) { return {false, false, std::move(reason)}; }
    static RunOutcome StoppedShort(std::string reason) { return {false, true, std::move(reason)}; }
    // Failed, not stopped: the reason is for the user.
    bool Failure() const { return !Completed && !Stopped; }
};
