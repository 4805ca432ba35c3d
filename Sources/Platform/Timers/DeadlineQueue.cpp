#include "Platform/Timers/DeadlineQueue.h"

namespace lumivale::timers {

DeadlineQueue::TimerID DeadlineQueue::add(double deadline, std::function<void()> fire) {
    const TimerID id = nextID_++;
    byDeadline_.emplace(std::pair{deadline, id}, std::move(fire));
    byID_.emplace(id, deadline);
    return id;
}

bool DeadlineQueue::cancel(TimerID id) { return byID_.contains(id) && (remove(id), true); }

std::function<void()> DeadlineQueue::remove(TimerID id) {
    const auto found = byID_.find(id);
    if (found == byID_.end()) return {};
    const auto entry = byDeadline_.find(std::pair{found->second, id});
    std::function<void()> fire = std::move(entry->second);
    byDeadline_.erase(entry);
    byID_.erase(found);
    return fire;
}

std::optional<double> DeadlineQueue::nextDeadline() const {
    if (byDeadline_.empty()) return std::nullopt;
    return byDeadline_.begin()->first.first;
}

std::optional<std::pair<double, std::function<void()>>> DeadlineQueue::takeDue(double now, TimerID addedBefore) {
    for (auto entry = byDeadline_.begin(); entry != byDeadline_.end() && entry->first.first <= now; ++entry) {
        if (entry->first.second >= addedBefore) continue;
        std::pair<double, std::function<void()>> due{entry->first.first, std::move(entry->second)};
        byID_.erase(entry->first.second);
        byDeadline_.erase(entry);
        return due;
    }
    return std::nullopt;
}

} // namespace lumivale::timers
