#pragma once
// What every window side of a run (its host) shares: it keeps itself from its
// start until its run has ended, then goes once the event that ended it is
// over, since that event still has the run and the host on its stack. The
// window that started it holds it weakly, to ask whether it still runs.

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>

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
    // Its run has not ended.
    bool Running() const { return self_ != nullptr; }
    // The window it shows in is going first: it goes too, calling nothing back.
    void Abandon() { self_.reset(); }

protected:
    RunWindow() = default;
    ~RunWindow() = default;
    // From the start of its run.
    void KeepUntilEnded() { self_ = this->shared_from_this(); }
    // Its run has ended: it no longer runs, and goes once the current event
    // has ended. A caller that goes on past a box or dialog holds Held() first.
    void Release() { FreeAfterEvent(std::move(self_)); }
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
