#include "Platform/DistributedNotifications/ObserverTable.h"
#include "Platform/DistributedNotifications/Notification.h"

#include <algorithm>

namespace lumivale::notifications {

ObserverToken ObserverTable::add(std::string name, Observer observer) {
    const ObserverToken token{nextID_++};
    entries_.push_back(Entry{token, std::move(name), std::move(observer)});
    return token;
}

void ObserverTable::remove(ObserverToken token) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.token == token; });
}

std::vector<std::string> ObserverTable::names() const {
    std::vector<std::string> result;
    for (const auto& entry : entries_) result.push_back(entry.name);
    return result;
}

std::size_t ObserverTable::dispatch(const Notification& notification) noexcept {
    // Observers may add or remove registrations while they run, so walk a snapshot of the tokens and
    // look each one up again right before calling it.
    std::vector<ObserverToken> tokens;
    for (const auto& entry : entries_)
        if (entry.name == notification.name) tokens.push_back(entry.token);
    for (const auto token : tokens) {
        const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& candidate) { return candidate.token == token; });
        if (entry == entries_.end()) continue;
        const Observer observer = entry->observer; // the call may erase the entry
        try {
            observer(notification);
        } catch (...) {
            // An observer's failure must not reach the event loop or stop the other observers.
        }
    }
    return tokens.size();
}

} // namespace lumivale::notifications
