#pragma once
// The dialogs a run shows, one after the other: each step's dialog shown
// modally from the window that started the run, and what follows a step run
// once its dialog has gone. Neither happens on the run's stack: a dialog
// opened, or a step ended, from inside the run is shown, or followed, from the
// loop of Show() when it runs, else from a posted step.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QDialog;

class RunDialogs : public QObject {
public:
    // keep holds the host while the loop runs; stopped runs when the open
    // dialog closed before its step ended (its Stop, or the end of the program).
    RunDialogs(std::function<std::shared_ptr<void>()> keep, std::function<void()> stopped);
    ~RunDialogs() override;

    // The next step's dialog, owned here from now on.
    void Open(QDialog* dialog);
    // The open dialog; null when none is.
    template <class T>
    T* Current() const
    {
        return qobject_cast<T*>(dialog_.data());
    }
    // The step has ended (its dialog closes itself): then runs once the dialog has gone.
    void Then(std::function<void()> then);
    // Shows the dialogs and runs what follows them; returns when the run
    // waits on something not shown here.
    void Show();

private:
    void ShowLater();
    void Drop();

    std::function<std::shared_ptr<void>()> keep_;
    std::function<void()> stopped_;
    QPointer<QDialog> dialog_;
    bool shown_ = false;
    std::function<void()> next_;
    bool showing_ = false;
};
