/*
 * Wraps each client window test in the scratch environment. SetUp clears the process-wide
 * settings, mailbox list and shown messages. TearDown frees the main window first and then removes
 * every hook, responder and window factory. The helpers between them drive the windows the way a
 * user would: open a mailbox window, select rows, open a message, press New, and close through the
 * exit path. Each helper reads back the resulting window through the main window's active child.
 */
#include "support/ClientTestEnvironment.h"

#include "client/SoundPlayer.h"
#include "client/TMailMainForm.h"
#include "client/TMailboxForm.h"
#include "client/TNewMessageForm.h"
#include "client/TViewMailForm.h"
#include "client/WindowFactories.h"
#include "platform/gui/MessageService.h"
#include "platform/gui/ModalRunner.h"
#include "platform/gui/ProgramEnd.h"
#include "store/Settings.h"
#include "store/TWinRegistry.h"
#include "store/views/NMailboxViewer.h"
#include "store/views/TMBCustomListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QToolButton>

void ClientTestEnvironment::SetUp()
{
    ScratchEnvironment::SetUp();
    ProgramEnd::Reset();
    Settings = TSettingsVariables{};
    MailboxList.clear();
    MessageService::ClearMessages();
}

void ClientTestEnvironment::TearDown()
{
    window.reset();
    ModalRunner::SetHook(nullptr);
    SoundPlayer::SetHook(nullptr);
    MessageService::SetMessageResponder(nullptr);
    MessageService::SetFileResponder(nullptr);
    WindowFactories::Clear();
    ScratchEnvironment::TearDown();
}

void ClientTestEnvironment::AnswerMessagesInTurn()
{
    answers.clear();
    // Each message box takes the front of answers, and mrOk once it is empty. For example, answers
    // {mrYes, mrNo} answer the first two boxes and OK every later one. The lambda captures this,
    // so TearDown must clear the responder before the fixture goes.
    MessageService::SetMessageResponder([this](const MessageRequest&) {
        if (answers.empty())
            return int(mrOk);
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
}

void ClientTestEnvironment::SeedUser()
{
    // Both servers point to loopback, so a start-up that connects stays on this machine.
    TWinRegistry reg(BuildSettingsKey());
    reg.WriteString("User", "Name", "Ann");
    reg.WriteString("User", "ID", "ann");
    reg.WriteString("SMTP", "Server", "127.0.0.1");
    reg.WriteString("POP3", "Server", "127.0.0.1");
}

void ClientTestEnvironment::ShowMainWindow()
{
    // The old window is destroyed before the new one is built, so two main windows never run their
    // start-up side by side.
    window.reset();
    window = std::make_unique<TMailMainForm>();
    window->show();
}

TMailboxForm* ClientTestEnvironment::Window(int mailbox)
{
    window->OpenMailboxWindow(mailbox);
    // The result is null when the active child after opening is not a mailbox window.
    return qobject_cast<TMailboxForm*>(window->ActiveChild());
}

void ClientTestEnvironment::Select(TMailboxForm* w, std::initializer_list<int> rows)
{
    auto* list = w->Viewer->List();
    // The selection is cleared first, so rows left over from before do not stay selected. An empty
    // list leaves nothing selected and the current item unchanged.
    list->selectionModel()->clear();
    for (int r : rows)
        list->selectionModel()->select(list->model()->index(r, 0), QItemSelectionModel::Select);
    if (rows.size())
        w->Viewer->SetItemIndex(*rows.begin());
}

bool ClientTestEnvironment::CloseMainWindow(TMailMainForm& w)
{
    // The exit goes on after the close returns; the window closes at its end.
    w.close();
    QElapsedTimer clock;
    clock.start();
    // The close is polled in 20 ms event passes for up to 30 s. A window still visible then gives
    // false.
    while (w.isVisible() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !w.isVisible();
}

void ClientTestEnvironment::Settle(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

TNewMessageForm* ClientTestEnvironment::OpenCompose()
{
    window->Button("NewBtn")->click();
    // The button's work is posted, so the event loop has to run before the compose window exists.
    Settle();
    return qobject_cast<TNewMessageForm*>(window->ActiveChild());
}

TViewMailForm* ClientTestEnvironment::View(TMailboxForm* w, int row)
{
    // Exactly one row is selected, so only that message opens.
    Select(w, {row});
    w->Viewer->OpenSelectedMessages();
    return qobject_cast<TViewMailForm*>(window->ActiveChild());
}
