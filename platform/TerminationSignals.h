#pragma once
// SIGTERM and SIGINT, taken over at the very start of main: until the program
// can act on them they are only recorded, so a signal at any moment ends the
// program as its own exit does, never by the signal's default action.

#include <QObject>
#include <functional>

class TerminationSignals {
public:
    // First thing in main: from here on a signal is recorded and nothing more.
    static void Hold();
    // A signal has come since Hold.
    static bool Received();
    // From here on every signal runs onSignal from the event loop (replacing
    // the one given before, which ends with owner). A signal already recorded
    // runs it once at the next turn of the loop.
    static void ActOn(QObject* owner, std::function<void()> onSignal);
};
