// Test double of the session channel: posting and observing in one process, delivered at once to
// the observers, with every post recorded.
#pragma once

#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/DistributedNotifications/NotificationCenter.h"
#include "Platform/DistributedNotifications/NotificationPoster.h"
#include "Platform/DistributedNotifications/ObserverTable.h"

#include <vector>

namespace lumivale::notifications {

class InProcessNotificationCenter final : public NotificationCenter, public NotificationPoster {
public:
    PostOutcome post(const Notification& notification) noexcept override {
        try {
            posted.push_back(notification);
        } catch (...) {
            return PostOutcome::dropped;
        }
        return observers_.dispatch(notification) > 0 ? PostOutcome::delivered : PostOutcome::noReceiver;
    }

    Observation addObserver(std::string name, Observer observer) override {
        return observers_.add(std::move(name), std::move(observer));
    }

    std::size_t observerCount() const { return observers_.count(); }
    std::vector<std::string> observedNames() const { return observers_.names(); }

    std::vector<Notification> posted;

private:
    ObserverTable observers_;
};

} // namespace lumivale::notifications
