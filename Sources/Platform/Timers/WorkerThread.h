// An executor with a thread of its own, for work that must not hold up the main thread (reading
// /proc and sysfs on every tick). Posted work runs one item at a time, in the order posted; timers
// fire on the same thread, on the continuous clock.
//
// The thread sleeps in poll() on an eventfd (posted work) and a CLOCK_BOOTTIME timerfd (its
// timers). Scheduling a timer from another thread sets the timerfd's deadline directly instead of
// waking the thread to do it, so a thread that only serves a periodic timer wakes once per period:
// at the deadline. Destruction stops taking work, drops what has not started and every pending
// timer, lets the running item finish and joins the thread; it must not happen on the worker's own
// thread.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/Timers/DeadlineQueue.h"
#include "Platform/Timers/TimerService.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace lumivale::timers {

class WorkerThread final : public MainExecutor {
public:
    // `name` is the thread's name as tools show it (at most 15 bytes are kept). Throws
    // std::system_error when the thread's descriptors cannot be made.
    explicit WorkerThread(std::string name = "worker");
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Any thread. An exception that escapes `work` (or a timer) is dropped, so one bad item cannot
    // end the thread; work that must report a failure catches it itself.
    void post(std::function<void()> work) override;
    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

private:
    void run();
    void wake();
    // With the lock held: points the timerfd at the earliest deadline (or disarms it).
    void arm();

    UniqueFd wakeFd_;
    UniqueFd timerFd_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    DeadlineQueue timers_;
    std::optional<double> armedDeadline_;
    bool stopping_ = false;
    std::string name_;
    std::thread thread_; // last: starts after the members it uses
};

} // namespace lumivale::timers
