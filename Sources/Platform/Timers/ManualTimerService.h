// The test double of the timers and the executor: virtual time that a test advances by hand. Posted
// work and due timers run on the thread that calls advance() or runPending(), one at a time, so a
// callback that schedules, cancels or posts more is seen correctly.
#pragma once

#include "Platform/Timers/DeadlineQueue.h"
#include "Platform/Timers/ExecutorGate.h"

#include <deque>
#include <mutex>

namespace lumivale::timers {

class ManualTimerService final : public MainExecutor {
public:
    explicit ManualTimerService(double start = 0) : now_(start) {}

    void post(std::function<void()> work) override;
    std::shared_ptr<Executor> handle() override { return gate_.handle(); }
    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    // The virtual continuous clock, in seconds.
    double now() const;
    // Runs posted work until none is left, without moving the clock.
    void runPending();
    // Moves the clock forward by `seconds`, running posted work and every timer that comes due on
    // the way, earliest first, each at its own deadline.
    void advance(double seconds);
    std::size_t scheduledCount() const;
    std::size_t postedCount() const;

private:
    bool runOnePosted();

    mutable std::mutex mutex_;
    double now_;
    DeadlineQueue timers_;
    std::deque<std::function<void()>> posted_;
    ExecutorGate gate_{*this}; // last: closes before the rest goes
};

} // namespace lumivale::timers
