/*
 * Runs posted work and timers against a clock that is just a number, now_. Advancing moves that
 * number from deadline to deadline and empties the posted queue after each timer, before the next
 * is looked for. Callbacks run without the mutex, so they can post, schedule, cancel or read the
 * clock.
 */
#include "Platform/Timers/ManualTimerService.h"

#include <algorithm>

namespace lumivale::timers {

void ManualTimerService::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
}

TimerService::TimerID ManualTimerService::schedule(double seconds, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    return timers_.add(now_ + std::max(seconds, 0.0), std::move(fire));
}

void ManualTimerService::cancel(TimerID id) {
    std::function<void()> dropped; // destroyed after the lock is let go
    std::lock_guard lock(mutex_);
    dropped = timers_.remove(id);
}

double ManualTimerService::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualTimerService::runOnePosted() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return false;
        work = std::move(posted_.front());
        posted_.pop_front();
    }
    work();
    return true;
}

void ManualTimerService::runPending() {
    while (runOnePosted()) {
    }
}

void ManualTimerService::advance(double seconds) {
    double target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + std::max(seconds, 0.0);
    }
    // Work already posted may schedule timers; they count from the starting time and can fire
    // within this same advance.
    runPending();
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            // The ID bound is read afresh each turn, so timers added by callbacks are taken too.
            // From 10, advance(5) with a timer at 12 that schedules another 2 seconds fires at 12
            // and 14, then ends at 15.
            auto due = timers_.takeDue(target, timers_.nextID() + 1);
            if (!due) {
                now_ = target;
                break;
            }
            now_ = std::max(now_, due->first);
            fire = std::move(due->second);
        }
        fire();
        runPending();
    }
    runPending();
}

std::size_t ManualTimerService::scheduledCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::size_t ManualTimerService::postedCount() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
}

} // namespace lumivale::timers
