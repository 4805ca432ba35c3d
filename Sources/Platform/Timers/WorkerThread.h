// An executor with a thread of its own, for work that must not hold up the main thread (reading
// /proc and sysfs on every tick). Posted work runs one item at a time, in the order posted.
// Destruction stops taking work, drops what has not started, lets the running item finish and
// joins the thread; it must not happen on the worker's own thread.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lumivale::timers {

class WorkerThread final : public Executor {
public:
    WorkerThread();
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Any thread. An exception that escapes `work` is dropped, so one bad item cannot end the
    // thread; work that must report a failure catches it itself.
    void post(std::function<void()> work) override;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_; // last: starts after the members it uses
};

} // namespace lumivale::timers
