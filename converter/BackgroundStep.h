#pragma once
// A thread of its own that runs one step at a time, so that the reads and
// writes of a job's files overlap the work on their bytes.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class BackgroundStep {
public:
    BackgroundStep();
    BackgroundStep(const BackgroundStep&) = delete;
    BackgroundStep& operator=(const BackgroundStep&) = delete;
    // Waits for the running step; what it raised is dropped.
    ~BackgroundStep();

    // Waits for the step before (raising what it raised), then starts step.
    void Start(std::function<void()> step);
    // Waits for the running step, if any, and raises what it raised.
    void Wait();
    // Waits as Wait does, dropping what the step raised.
    void Settle() noexcept;

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> step_; // set while a step waits or runs
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::thread thread_;
};
