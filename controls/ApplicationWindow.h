#pragma once
// The window that stands for the application (the main window) and the
// application's minimise and restore events: one handler each, and a new
// handler replaces the one before.

#include "controls/ControlEvents.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class ApplicationWindow : public QObject {
public:
    // The one the program uses.
    static ApplicationWindow& Instance();

    ApplicationWindow();
    ~ApplicationWindow() override;

    // The main window; its minimising and restoring become the events below.
    void SetWindow(QWidget* window);
    QWidget* Window() const { return window_; }
    bool Minimized() const { return minimized_; }
    bool WindowVisible() const { return window_ && window_->isVisible(); }

    // Minimises the application (the main window).
    void Minimize();
    // Brings the application back from minimised or hidden, then fires OnRestore.
    void Restore();
    // Shows the window again, not minimised, without firing anything.
    void ShowRestored();
    // Hides the window, which takes it off the task bar.
    void HideWindow();

    // Sender is the application object.
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    // Who set the handlers last, so only they clear them.
    const void* HandlerOwner = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StateChanged();
    void Fire(const TNotifyEvent& handler);

    QPointer<QWidget> window_;
    bool minimized_ = false;
};
