#include "Platform/XPC/ManualTimerService.h"

#include <optional>

namespace lumivale::xpc {

TimerService::TimerID ManualTimerService::schedule(double seconds, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    const TimerID id = nextID_++;
    timers_.emplace(id, Timer{now_ + seconds, std::move(fire)});
    return id;
}

void ManualTimerService::cancel(TimerID id) {
    std::function<void()> dropped;
    std::lock_guard lock(mutex_);
    const auto timer = timers_.find(id);
    if (timer == timers_.end()) return;
    dropped = std::move(timer->second.fire);
    timers_.erase(timer);
}

void ManualTimerService::advance(double seconds) {
    double target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + seconds;
    }
    // One timer at a time, so a timer that schedules or cancels another is seen correctly.
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            auto earliest = timers_.end();
            for (auto timer = timers_.begin(); timer != timers_.end(); ++timer)
                if (timer->second.deadline <= target &&
                    (earliest == timers_.end() || timer->second.deadline < earliest->second.deadline))
                    earliest = timer;
            if (earliest == timers_.end()) {
                now_ = target;
                return;
            }
            now_ = earliest->second.deadline;
            fire = std::move(earliest->second.fire);
            timers_.erase(earliest);
        }
        fire();
    }
}

std::size_t ManualTimerService::scheduledCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

} // namespace lumivale::xpc
