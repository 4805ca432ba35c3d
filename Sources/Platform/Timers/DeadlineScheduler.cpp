#include "Platform/Timers/DeadlineScheduler.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace lumivale::timers {

DeadlineScheduler::DeadlineScheduler(std::function<double()> clock, Diagnostics diagnostics)
    : clock_(std::move(clock)), diagnostics_(std::move(diagnostics)) {
    if (!diagnostics_)
        diagnostics_ = [](std::string_view line) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        };
}

TimerService::TimerID DeadlineScheduler::schedule(double seconds, std::function<void()> fire) {
    const double deadline = clock_() + std::max(seconds, 0.0);
    std::lock_guard lock(mutex_);
    return timers_.add(deadline, std::move(fire));
}

void DeadlineScheduler::cancel(TimerID id) {
    std::function<void()> dropped; // destroyed after the lock is let go
    std::lock_guard lock(mutex_);
    dropped = timers_.remove(id);
}

std::optional<double> DeadlineScheduler::nextDeadline() const {
    std::lock_guard lock(mutex_);
    return timers_.nextDeadline();
}

void DeadlineScheduler::runDue() noexcept {
    const double now = clock_();
    TimerID addedBefore;
    {
        std::lock_guard lock(mutex_);
        addedBefore = timers_.nextID();
    }
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            auto due = timers_.takeDue(now, addedBefore);
            if (!due) return;
            fire = std::move(due->second);
        }
        try {
            fire();
        } catch (const std::exception& error) {
            diagnostics_(std::string("A timer failed: ") + error.what());
        } catch (...) {
            diagnostics_("A timer failed with an unknown exception");
        }
    }
}

} // namespace lumivale::timers
