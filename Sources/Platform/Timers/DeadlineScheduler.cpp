/*
 * Keeps one-shot calls in a queue under one mutex and hands them to the loop that calls runDue.
 * Scheduling, cancelling and closing change the queue, then pass a moved earliest deadline to the
 * watcher while the lock is still held. The calls themselves run unlocked through runGuarded,
 * which turns their exceptions into diagnostic lines.
 */
#include "Platform/Timers/DeadlineScheduler.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace lumivale::timers {

namespace {

void report(const Diagnostics& diagnostics, const std::string& line) {
    if (diagnostics) diagnostics(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

void runGuarded(std::string_view what, const std::function<void()>& callback, const Diagnostics& diagnostics) noexcept {
    try {
        callback();
    } catch (const std::exception& error) {
        report(diagnostics, std::string(what) + " failed: " + error.what());
    } catch (...) {
        report(diagnostics, std::string(what) + " failed");
    }
}

DeadlineScheduler::DeadlineScheduler(std::function<double()> clock, Diagnostics diagnostics)
    : clock_(std::move(clock)), diagnostics_(std::move(diagnostics)) {}

void DeadlineScheduler::watchEarliest(EarliestWatcher watcher) {
    std::lock_guard lock(mutex_);
    watcher_ = std::move(watcher);
}

TimerService::TimerID DeadlineScheduler::schedule(double seconds, std::function<void()> fire) {
    // NaN fails the comparison and becomes 0 like a negative delay; 2e9 is cut to 1e9.
    const double delay = std::min(seconds > 0 ? seconds : 0.0, 1e9);
    std::lock_guard lock(mutex_);
    if (closed_) return 0; // `fire` is destroyed on return, outside the lock
    const auto id = timers_.add(clock_() + delay, std::move(fire));
    reportEarliest(false);
    return id;
}

void DeadlineScheduler::cancel(TimerID id) {
    std::function<void()> dropped; // destroyed after the lock is let go
    std::lock_guard lock(mutex_);
    dropped = timers_.remove(id);
    if (dropped) reportEarliest(false);
}

std::optional<double> DeadlineScheduler::nextDeadline() const {
    std::lock_guard lock(mutex_);
    return timers_.nextDeadline();
}

std::size_t DeadlineScheduler::scheduledCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

void DeadlineScheduler::reportEarliest(bool always) {
    if (!watcher_) return;
    const auto earliest = timers_.nextDeadline();
    // With timers due at 5 and 9, cancelling the one at 9 leaves 5 earliest, so the watcher is not
    // called.
    if (!always && earliest == reported_) return;
    reported_ = earliest;
    watcher_(earliest);
}

void DeadlineScheduler::runDue() noexcept {
    const double now = clock_();
    TimerID addedBefore;
    {
        std::lock_guard lock(mutex_);
        // Bounds the round: a timer that a callback adds with no delay could already be due at
        // `now`, and without this mark the loop below might not end.
        addedBefore = timers_.nextID();
    }
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            auto due = timers_.takeDue(now, addedBefore);
            if (!due) {
                // Forced, because a wake-up that found nothing due leaves the deadline unchanged,
                // and the comparison would then skip the re-arming.
                reportEarliest(true);
                return;
            }
            fire = std::move(due->second);
        }
        // Runs with the lock released, since the callback may schedule or cancel, which take the
        // same non-recursive mutex.
        runGuarded("A timer", fire, diagnostics_);
    }
}

void DeadlineScheduler::close() {
    DeadlineQueue dropped; // destroyed after the lock is let go
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::swap(dropped, timers_);
    reportEarliest(false);
}

} // namespace lumivale::timers
