#pragma once
// The dialogs of a run that sends (the queue, Send now): the sending dialog
// of each message it sends, shown modally from the window that started it
// (see RunDialogs), and what the run does once that dialog has closed.

#include "client/RunDialogs.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QWidget;

class SendingViews {
public:
    // keep holds the run's host while the dialogs show; stop is the run's Stop.
    SendingViews(QWidget* owner, std::function<std::shared_ptr<void>()> keep, std::function<void()> stop);

    // A message starts going out: its dialog.
    void Starting();
    void ShowStatus(const std::string& text);
    void ShowProgress(int position);
    // Its send has ended: the dialog closes, then runs once it is gone.
    void Ended(bool sent, std::function<void()> then);
    // See RunDialogs::Show.
    void Show() { dialogs_.Show(); }

private:
    QPointer<QWidget> owner_;
    std::function<void()> stop_;
    RunDialogs dialogs_;
};
