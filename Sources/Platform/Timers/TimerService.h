// One-shot timers and work posted to a thread: the one contract every loop implements (the poll
// loop, the helper's sd-event loop, the application's Qt loop) and ManualTimerService fakes for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace lumivale::timers {

class Executor {
public:
    virtual ~Executor() = default;
    // Runs `work` on the executor's thread after the current callback, in the order posted. Any
    // thread. Work posted to an executor that has stopped is dropped without running.
    virtual void post(std::function<void()> work) = 0;
    // An executor to keep where work may be posted after this one has gone (by a thread that is
    // not joined): posting through it then drops the work. Every executor gives one of its own
    // (an ExecutorGate as its last member does).
    virtual std::shared_ptr<Executor> handle() = 0;
};

class TimerService {
public:
    using TimerID = std::uint64_t;

    virtual ~TimerService() = default;

    // Calls `fire` once, `seconds` from now on the continuous clock (a negative delay counts as 0),
    // on the thread each implementation names. Any thread.
    virtual TimerID schedule(double seconds, std::function<void()> fire) = 0;
    // The timer does not fire after this returns, unless it is firing already. Cancelling a timer
    // that fired or was cancelled does nothing. Any thread.
    virtual void cancel(TimerID id) = 0;
};

// What the application's controller runs on: one thread that takes posted work and fires timers.
class MainExecutor : public Executor, public TimerService {};

} // namespace lumivale::timers
