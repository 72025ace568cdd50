/*
 * Tracks the main window's minimised state through an event filter and turns its changes into the
 * OnMinimize and OnRestore handlers. SetWindow moves the filter from one window to the next and
 * reseeds minimized_ from the new window's state. The filter queues StateChanged, which compares
 * the settled state with minimized_, so each change fires once. Restore clears minimized_ before
 * showing the window, so the queued StateChanged that follows finds no change.
 */
#include "controls/ApplicationWindow.h"

#include "platform/gui/Guarded.h"
#include "platform/gui/MessageService.h"

#include <QCoreApplication>
#include <QEvent>
#include <exception>

ApplicationWindow& ApplicationWindow::Instance()
{
    static ApplicationWindow instance;
    return instance;
}

ApplicationWindow::ApplicationWindow() = default;

ApplicationWindow::~ApplicationWindow()
{
    if (window_)
        window_->removeEventFilter(this);
}

void ApplicationWindow::SetWindow(QWidget* window)
{
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    minimized_ = window && window->isMinimized();
    if (window)
        window->installEventFilter(this);
}

void ApplicationWindow::Minimize()
{
    if (window_)
        window_->showMinimized();
}

void ApplicationWindow::Restore()
{
    if (!window_)
        return;
    // This is read before the window is shown, so OnRestore fires only when the window was
    // minimised, not when it was merely hidden.
    const bool was = minimized_;
    minimized_ = false;
    ShowRestored();
    if (was)
        Fire(OnRestore);
}

void ApplicationWindow::ShowRestored()
{
    if (!window_)
        return;
    // Only the minimised bit is cleared, so a maximised state is kept.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ApplicationWindow::HideWindow()
{
    if (window_)
        window_->hide();
}

void ApplicationWindow::Fire(const TNotifyEvent& handler)
{
    if (!handler)
        return;
    // Reached from inside Qt's event handling: an error is shown, not thrown on.
    Guarded([&] { handler(QCoreApplication::instance()); });
}

bool ApplicationWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Reported once the change has settled: showMinimized() shows the window again right after it.
    if (watched == window_ && event->type() == QEvent::WindowStateChange)
        QMetaObject::invokeMethod(
            this, [this] { StateChanged(); }, Qt::QueuedConnection);
    // Returning false lets the window still receive every event.
    return false;
}

void ApplicationWindow::StateChanged()
{
    if (!window_)
        return;
    const bool now = window_->isMinimized();
    if (now && !minimized_) {
        minimized_ = true;
        Fire(OnMinimize);
    } else if (!now && minimized_) {
        minimized_ = false;
        Fire(OnRestore);
    }
}
