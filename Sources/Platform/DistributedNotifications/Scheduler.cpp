#include "Platform/DistributedNotifications/Scheduler.h"

#include <algorithm>
#include <ctime>

namespace lumivale::notifications {

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now); // cannot fail for a valid clock and pointer
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

DeadlineScheduler::DeadlineScheduler(std::function<double()> clock) : clock_(std::move(clock)) {}

Scheduler::CallID DeadlineScheduler::callAfter(double seconds, std::function<void()> call) {
    const CallID id = nextID_++;
    pending_.push_back(Pending{id, clock_() + std::max(seconds, 0.0), std::move(call)});
    return id;
}

void DeadlineScheduler::cancel(CallID id) {
    std::erase_if(pending_, [&](const Pending& pending) { return pending.id == id; });
}

std::optional<double> DeadlineScheduler::nextDeadline() const {
    if (pending_.empty()) return std::nullopt;
    return std::min_element(pending_.begin(), pending_.end(),
                            [](const Pending& a, const Pending& b) { return a.deadline < b.deadline; })
        ->deadline;
}

void DeadlineScheduler::runDue() noexcept {
    const double now = clock_();
    // Calls scheduled while this runs wait for the next round, so a call that schedules itself again
    // cannot keep the loop here.
    const CallID firstLater = nextID_;
    // One call at a time: a call may schedule or cancel others.
    for (;;) {
        auto due = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (it->id < firstLater && it->deadline <= now && (due == pending_.end() || it->deadline < due->deadline))
                due = it;
        if (due == pending_.end()) return;
        const std::function<void()> call = std::move(due->call);
        pending_.erase(due);
        try {
            call();
        } catch (...) {
            // A delayed call's failure must not reach the event loop.
        }
    }
}

} // namespace lumivale::notifications
