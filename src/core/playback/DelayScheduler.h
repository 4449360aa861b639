#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace lumaro {

// A task scheduled to run once later on the GUI thread. Destroying the handle cancels it.
class ScheduledTask {
public:
    virtual ~ScheduledTask() = default;
    virtual void cancel() = 0;
};

// Runs delayed work on the GUI thread; tests drive it by hand (ManualPlaybackClock).
class DelayScheduler {
public:
    virtual ~DelayScheduler() = default;
    // A delay of 0 runs the task after the current work, never inside this call.
    virtual std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // A monotonic clock of the same time, from an arbitrary start.
    virtual std::chrono::milliseconds now() const = 0;

    // Qt timers on the calling thread's event loop.
    static DelayScheduler& system();
};

} // namespace lumaro
