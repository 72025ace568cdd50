#pragma once
// The window side of a run that sends (the queue, Send now): the sending
// dialog of each message it sends, shown modally from the window that started
// it, and what the run does once that dialog has closed, run after it.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QWidget;
class TSendMailForm;
struct SendingBox;

class SendingViews : public QObject {
public:
    // keep holds the run's owner while the dialogs show; stop is the run's Stop.
    SendingViews(QWidget* owner, std::function<std::shared_ptr<void>()> keep, std::function<void()> stop);
    ~SendingViews() override;

    // A message starts going out: its dialog.
    void Starting();
    void ShowStatus(const std::string& text);
    void ShowProgress(int position);
    // Its send has ended: the dialog closes, then runs once it is gone.
    void Ended(bool sent, std::function<void()> then);

    // Shows the dialog of each message modally and runs what follows it;
    // returns when the run waits on nothing shown here. A step that comes
    // later (after a dial that ends later, say) is shown from the event loop.
    void Show();

private:
    void ShowLater();
    void Drop();

    QPointer<QWidget> owner_;
    std::function<std::shared_ptr<void>()> keep_;
    std::function<void()> stop_;
    QPointer<TSendMailForm> view_;
    bool shown_ = false;
    std::function<void()> next_;
    bool showing_ = false;
};
