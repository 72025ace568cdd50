/*
 * Runs one handed-over function at a time on a worker thread started at construction. Start hands
 * a step over, Wait and Settle block until the worker clears step_, and the destructor settles,
 * then sets stopping_ and joins. All fields share mutex_ and one condition variable, notified when
 * a step is set or finished and when stopping begins.
 */
#include "converter/BackgroundStep.h"

BackgroundStep::BackgroundStep() : thread_([this] { Run(); }) {}

BackgroundStep::~BackgroundStep()
{
    Settle();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundStep::Run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || step_; });
        if (!step_)
            return;
        // The lock is released while the step runs, so that Wait and Start can block on changed_
        // meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            step_();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        step_ = nullptr;
        changed_.notify_all();
    }
}

void BackgroundStep::Start(std::function<void()> step)
{
    Wait();
    {
        std::lock_guard lock(mutex_);
        step_ = std::move(step);
    }
    changed_.notify_all();
}

void BackgroundStep::Wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !step_; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void BackgroundStep::Settle() noexcept
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !step_; });
    failure_ = nullptr;
}
