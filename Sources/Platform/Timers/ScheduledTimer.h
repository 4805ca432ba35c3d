// One scheduled call on a timer service that is cancelled when this handle is destroyed or reset,
// so a timer never fires into an owner that has gone. The timer service must outlive the handle
// (it is the thread's loop, which outlives everything scheduled on it). Moving hands the timer on.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <functional>
#include <utility>

namespace lumivale::timers {

class [[nodiscard]] ScheduledTimer {
public:
    ScheduledTimer() = default;
    // Schedules `fire` `seconds` from now (TimerService::schedule).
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
    void cancel() noexcept {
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
