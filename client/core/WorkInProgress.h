#pragma once
// Long work that holds the store (a mail check, a send, a filter run) marks
// itself with one of these, so the program does not shut down under it.

#include <functional>

class WorkInProgress {
public:
    WorkInProgress();
    ~WorkInProgress();
    WorkInProgress(const WorkInProgress&) = delete;
    WorkInProgress& operator=(const WorkInProgress&) = delete;

    static bool Any();
    // Runs f once no work is in progress (at once when none is).
    static void WhenIdle(std::function<void()> f);
};
