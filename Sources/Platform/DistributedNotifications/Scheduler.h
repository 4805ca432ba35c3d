// Delayed calls on the thread that owns the channel's observers (the application's main thread).
// DeadlineScheduler keeps the deadlines on a monotonic clock that it is given; the owner's event loop
// waits until nextDeadline() and then calls runDue(). Tests give it a clock they advance by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lumivale::notifications {

class Scheduler {
public:
    using CallID = std::uint64_t;
    virtual ~Scheduler() = default;
    // Runs `call` once, `seconds` from now, unless cancelled first.
    virtual CallID callAfter(double seconds, std::function<void()> call) = 0;
    // Cancelling a call that already ran or was cancelled does nothing.
    virtual void cancel(CallID id) = 0;
};

// Seconds on CLOCK_BOOTTIME, which keeps counting while the machine sleeps.
double monotonicSeconds();

class DeadlineScheduler final : public Scheduler {
public:
    explicit DeadlineScheduler(std::function<double()> clock = monotonicSeconds);

    CallID callAfter(double seconds, std::function<void()> call) override;
    void cancel(CallID id) override;

    std::optional<double> nextDeadline() const; // on the scheduler's clock
    // Runs every call whose deadline has come, earliest first (equal deadlines in scheduling order).
    // A call that throws is skipped; exceptions never reach the event loop.
    void runDue() noexcept;

private:
    struct Pending {
        CallID id;
        double deadline;
        std::function<void()> call;
    };
    std::function<double()> clock_;
    std::vector<Pending> pending_;
    CallID nextID_ = 1;
};

} // namespace lumivale::notifications
