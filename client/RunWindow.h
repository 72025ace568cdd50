#pragma once
// What every window side of a run (its host) shares: it keeps itself from its
// start until its run has ended, then goes once the event that ended it is
// over, since that event still has the run and the host on its stack. The
// window that started it holds it weakly, to ask whether it still runs.

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>
#include <utility>

// Frees what held holds once the current event has ended.
template <class T>
void FreeAfterEvent(std::shared_ptr<T>&& held)
{
    if (!held)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [gone = std::move(held)] {}, Qt::QueuedConnection);
}

template <class Self>
class RunWindow : public std::enable_shared_from_this<Self> {
public:
    // Makes the host and starts its run. slot, when given, holds it before
    // the run's first step, so StillRunning(*slot) answers inside the dialogs
    // and boxes the start shows. An error of the start is raised; the host
    // goes with it.
    template <class... Args>
    static std::shared_ptr<Self> Start(std::weak_ptr<Self>* slot, Args&&... args)
    {
        const auto host = std::make_shared<Self>(std::forward<Args>(args)...);
        RunWindow& window = *host;
        window.self_ = host;
        if (slot)
            *slot = host;
        try {
            window.Begin();
        } catch (...) {
            window.Abandon();
            throw;
        }
        return host;
    }

    // Its run has not ended.
    bool Running() const { return self_ != nullptr; }
    // The window it shows in is going first: it goes too, calling nothing back.
    void Abandon() { self_.reset(); }

protected:
    RunWindow() = default;
    virtual ~RunWindow() = default;
    // Starts the run (and shows what the start shows).
    virtual void Begin() = 0;
    // Its run has ended: it no longer runs, and goes once the current event
    // has ended. What it returns keeps it for a caller that goes on past a
    // box or dialog, in which that event may come.
    std::shared_ptr<void> Release()
    {
        std::shared_ptr<void> hold = this->shared_from_this();
        FreeAfterEvent(std::move(self_));
        return hold;
    }
    std::shared_ptr<void> Held() { return this->shared_from_this(); }

private:
    std::shared_ptr<Self> self_;
};

// The run a window holds weakly has not ended.
template <class T>
bool StillRunning(const std::weak_ptr<T>& window)
{
    const std::shared_ptr<T> held = window.lock();
    return held && held->Running();
}

// The window that holds it weakly is going: see RunWindow::Abandon.
template <class T>
void AbandonRun(const std::weak_ptr<T>& window)
{
    if (const std::shared_ptr<T> held = window.lock())
        held->Abandon();
}
