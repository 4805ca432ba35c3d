// Timers for a loop that waits on its own: the owner's loop sleeps until nextDeadline() and then
// calls runDue(), which fires due timers on the owner's thread. Deadlines are on the clock it is
// given (the continuous clock by default); tests give it a clock they advance by hand.
#pragma once

#include "Platform/Timers/Clocks.h"
#include "Platform/Timers/DeadlineQueue.h"

#include <mutex>
#include <string_view>

namespace lumivale::timers {

class DeadlineScheduler final : public TimerService {
public:
    // Told about a timer that threw; the exception stops there. Default: a line on standard error.
    using Diagnostics = std::function<void(std::string_view line)>;

    explicit DeadlineScheduler(std::function<double()> clock = continuousSeconds, Diagnostics diagnostics = nullptr);

    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    std::optional<double> nextDeadline() const; // on the scheduler's clock
    // Fires every timer whose deadline has come, earliest first (equal deadlines in scheduling
    // order). Timers scheduled meanwhile wait for the next round, so one that schedules itself again
    // cannot keep the loop here. A timer that throws is reported; exceptions never reach the loop.
    void runDue() noexcept;

private:
    std::function<double()> clock_;
    Diagnostics diagnostics_;
    mutable std::mutex mutex_;
    DeadlineQueue timers_;
};

} // namespace lumivale::timers
