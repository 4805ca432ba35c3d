// One scheduled call on a timer service that is cancelled when this handle is destroyed or reset,
// so a timer never fires into an owner that has gone. The timer service must outlive the handle
// (it is the thread's loop, which outlives everything scheduled on it). Moving hands the timer on.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <functional>
#include <utility>

namespace lumivale::timers {

// The undefined-behaviour sanitizer checks the dynamic type of a call's object the first time it
// meets that pair of types by probing the vtable's memory through a pipe. That fails when the
// process has no descriptor left, which is when a listener arms its back-off, and the check then
// reports a valid object as invalid. The two calls into the timer service go without that check.

class [[nodiscard]] ScheduledTimer {
public:
    ScheduledTimer() = default;
    // Schedules `fire` `seconds` from now (TimerService::schedule).
    __attribute__((no_sanitize("vptr")))
    ScheduledTimer(TimerService& timers, double seconds, std::function<void()> fire)
        : timers_(&timers), id_(timers.schedule(seconds, std::move(fire))) {}
    ScheduledTimer(ScheduledTimer&& other) noexcept
        : timers_(std::exchange(other.timers_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    ScheduledTimer& operator=(ScheduledTimer&& other) noexcept {
        if (this != &other) {
            cancel();
            timers_ = std::exchange(other.timers_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ScheduledTimer(const ScheduledTimer&) = delete;
    ScheduledTimer& operator=(const ScheduledTimer&) = delete;
    ~ScheduledTimer() { cancel(); }

    // The call does not happen after this returns, unless it is under way. Harmless after the
    // timer fired, also from inside its own call.
    __attribute__((no_sanitize("vptr"))) void cancel() noexcept {
        if (timers_) timers_->cancel(id_);
        timers_ = nullptr;
        id_ = 0;
    }

    // Scheduled and neither cancelled nor reset since (it may have fired).
    bool isScheduled() const { return timers_ != nullptr; }

private:
    TimerService* timers_ = nullptr;
    TimerService::TimerID id_ = 0;
};

} // namespace lumivale::timers
