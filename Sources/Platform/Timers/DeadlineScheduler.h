// The timers of every loop: one-shot calls ordered by deadline, scheduled and cancelled from any
// thread, fired by the owner's loop on its own thread. The owner waits until nextDeadline() (or
// for the wake-up it points there, see watchEarliest) and then calls runDue(). Deadlines are on the
// clock it is given (the continuous clock by default); tests give it a clock they advance by hand.
#pragma once

#include "Platform/Timers/Clocks.h"
#include "Platform/Timers/DeadlineQueue.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>

namespace lumivale::timers {

// Told about a callback that threw; the exception stops there. None: a line on standard error.
using Diagnostics = std::function<void(std::string_view line)>;

// Runs `callback`, reporting an escaping exception as "<what> failed: <reason>" instead of letting
// it reach the loop that runs it: every loop's rule for the callbacks it runs.
void runGuarded(std::string_view what, const std::function<void()>& callback, const Diagnostics& diagnostics) noexcept;

class DeadlineScheduler final : public TimerService {
public:
    // Told the earliest deadline (none when no timer waits) whenever it may have changed, with the
    // scheduler's lock held, so that concurrent schedules reach the owner's wake-up in order: after
    // a schedule or a cancel that moved it, and after every runDue(), whose wake-up has just fired.
    using EarliestWatcher = std::function<void(std::optional<double> earliest)>;

    explicit DeadlineScheduler(std::function<double()> clock = continuousSeconds, Diagnostics diagnostics = nullptr);

    // Before the first schedule.
    void watchEarliest(EarliestWatcher watcher);

    // The delay counts from now on the scheduler's clock; a negative or NaN delay counts as 0, one
    // longer than 1e9 s as 1e9 s. Returns 0 once the scheduler is closed.
    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    std::optional<double> nextDeadline() const; // on the scheduler's clock
    std::size_t scheduledCount() const;
    // Fires every timer whose deadline has come, earliest first (equal deadlines in scheduling
    // order), one at a time, so one cancelled by an earlier one of the same round does not fire.
    // Timers scheduled meanwhile wait for the next round, so one that schedules itself again cannot
    // keep the loop here. A timer that throws is reported; exceptions never reach the loop.
    void runDue() noexcept;
    // Drops every pending timer; later schedules are refused. Any thread.
    void close();

private:
    void reportEarliest(bool always); // with the lock held

    std::function<double()> clock_;
    Diagnostics diagnostics_;
    EarliestWatcher watcher_;
    mutable std::mutex mutex_; // guards the three below
    DeadlineQueue timers_;
    std::optional<double> reported_;
    bool closed_ = false;
};

} // namespace lumivale::timers
