#pragma once
// How a flow of several steps (a mail check, the send queue, a filter run,
// the exit) ended: completed, or failed with its reason.

#include <string>
#include <utility>

struct RunOutcome {
    bool Completed = true;
    // Why the run failed or stopped short; empty when it completed.
    std::string Reason;

    static RunOutcome Done() { return {}; }
    static RunOutcome Failed(std::string reason) { return {false, std::move(reason)}; }
};
