#include "Platform/DistributedNotifications/ObserverTable.h"
#include "Platform/DistributedNotifications/Notification.h"

namespace lumivale::notifications {

Observation ObserverTable::add(std::string name, Observer observer) {
    return registrations_.add(Registration{std::move(name), std::move(observer)});
}

std::vector<std::string> ObserverTable::names() const {
    std::vector<std::string> result;
    registrations_.visit([&](const Registration& registration) { result.push_back(registration.name); });
    return result;
}

std::size_t ObserverTable::dispatch(const Notification& notification) noexcept {
    std::size_t registered = 0;
    try {
        registrations_.visit([&](const Registration& registration) {
            if (registration.name == notification.name) ++registered;
        });
        if (registered == 0) return 0;
        registrations_.forEach([&](const Registration& registration) {
            if (registration.name != notification.name) return;
            try {
                registration.observer(notification);
            } catch (...) {
                // An observer's failure must not reach the event loop or stop the other observers.
            }
        });
    } catch (...) {
        // Out of memory for the round: the notification is dropped like a full queue drops one.
    }
    return registered;
}

} // namespace lumivale::notifications
