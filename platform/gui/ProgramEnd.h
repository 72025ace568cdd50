#pragma once
// A session end or a kill has asked the program to end. From then on no
// dialog or box is shown (each answers as Cancel would), and the ones open
// when it was asked are closed the same way, so no click is waited for.

class ProgramEnd {
public:
    static bool Requested();
    // Requested, or a signal has come that the event loop has yet to act on:
    // work that holds the loop (a window for each of thousands of messages)
    // stops at its next step, so the end is not kept waiting behind it.
    static bool Coming();
    // Marks the end and closes every open dialog, box and pop-up menu as
    // Cancel (or Stop) would; their callers return as after that button.
    static void Request();

    // Modal loops of dialogs and boxes still running; the end of the program
    // waits until they have returned.
    static int ModalDepth();
    // Counts one modal loop for its lifetime.
    class ModalScope {
    public:
        ModalScope();
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;
    };

    // Tests: a fresh program.
    static void Reset();
};
