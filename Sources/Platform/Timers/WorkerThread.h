// An executor with a thread of its own, for work that must not hold up the main thread (reading
// /proc and sysfs on every tick): a PollEventLoop served by that thread. Posted work runs one item
// at a time, in the order posted; timers fire on the same thread, on the continuous clock, and a
// thread that only serves a periodic timer wakes once per period: at the deadline.
//
// Destruction stops taking work, lets the running item finish, joins the thread and drops what
// has not started and every pending timer; it must not happen on the worker's own thread.
#pragma once

#include "Platform/Timers/PollEventLoop.h"

#include <string>
#include <thread>

namespace lumivale::timers {

class WorkerThread final : public MainExecutor {
public:
    // `name` is the thread's name as tools show it (at most 15 bytes are kept). Throws
    // EventLoopError when the thread's loop cannot be made. An exception that escapes work or a
    // timer is reported to `diagnostics` (see runGuarded), so one bad item cannot end the thread.
    explicit WorkerThread(std::string name = "worker", Diagnostics diagnostics = nullptr);
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Any thread.
    void post(std::function<void()> work) override { loop_.post(std::move(work)); }
    std::shared_ptr<Executor> handle() override { return loop_.handle(); }
    TimerID schedule(double seconds, std::function<void()> fire) override {
        return loop_.schedule(seconds, std::move(fire));
    }
    void cancel(TimerID id) override { loop_.cancel(id); }

private:
    PollEventLoop loop_;
    std::thread thread_; // last: starts after the loop it serves
};

} // namespace lumivale::timers
