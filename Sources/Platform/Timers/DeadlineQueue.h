// Pending one-shot calls ordered by deadline: the bookkeeping every timer implementation shares.
// Not thread-safe; the owner guards it.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace lumivale::timers {

class DeadlineQueue {
public:
    using TimerID = TimerService::TimerID;

    TimerID add(double deadline, std::function<void()> fire);
    // Returns whether the call was still pending.
    bool cancel(TimerID id);
    // Removes a pending call and hands it back (empty when none), so that an owner holding a lock
    // can destroy it, and whatever it captured, after letting go.
    std::function<void()> remove(TimerID id);

    std::optional<double> nextDeadline() const;
    // Removes and returns the earliest call due at `now` (equal deadlines in the order added), if
    // any. Calls added after `addedBefore` are left for a later round, so a call that schedules
    // itself again at once cannot keep a loop spinning.
    std::optional<std::pair<double, std::function<void()>>> takeDue(double now, TimerID addedBefore);
    TimerID nextID() const { return nextID_; }
    std::size_t size() const { return byID_.size(); }
    bool empty() const { return byID_.empty(); }

private:
    // Ordered by (deadline, id): the first entry is the earliest, ties in the order added.
    std::map<std::pair<double, TimerID>, std::function<void()>> byDeadline_;
    std::map<TimerID, double> byID_;
    TimerID nextID_ = 1;
};

} // namespace lumivale::timers
