#pragma once
// The client's windows under test: a scratch environment with the settings
// variables, the mailbox list and the shown messages cleared before each
// test, and every hook, responder and window-table row a test set removed
// after it.

#include "support/ScratchEnvironment.h"

#include <deque>
#include <initializer_list>
#include <memory>

class TMailMainForm;
class TMailboxForm;
class TNewMessageForm;
class TViewMailForm;

class ClientTestEnvironment : public ScratchEnvironment {
protected:
    void SetUp() override;
    void TearDown() override;

    // A configured user (name, ID, both servers), so the start-up opens no setup dialogs.
    static void SeedUser();
    // A new main window, shown (its start-up runs), in place of any before.
    void ShowMainWindow();
    // Message boxes take the results in answers in turn, then OK.
    void AnswerMessagesInTurn();
    // The window of mailbox n, made or brought to the front.
    TMailboxForm* Window(int mailbox);
    // Exactly these rows selected, the first one current.
    static void Select(TMailboxForm* w, std::initializer_list<int> rows);
    // The message of row opened in a view window.
    TViewMailForm* View(TMailboxForm* w, int row);
    // Closes w as Exit does and lets its exit run: true once w has closed.
    static bool CloseMainWindow(TMailMainForm& w);
    // Lets what the windows posted run: rounds passes of the event loop.
    static void Settle(int rounds = 3);
    // A compose window opened by the main window's New button; null when none came.
    TNewMessageForm* OpenCompose();

    std::deque<int> answers;

    // Freed before the hooks go, so its shutdown still meets them.
    std::unique_ptr<TMailMainForm> window;
};
