// The receiving side of the session channel: observers registered by notification name. Observers
// run on the thread that drives the center (the application's main thread).
#pragma once

#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/Observation/Observation.h"

#include <functional>
#include <string>

namespace lumivale::notifications {

using Observer = std::function<void(const Notification&)>;

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // The observer stays registered while the returned observation lives.
    virtual Observation addObserver(std::string name, Observer observer) = 0;
};

} // namespace lumivale::notifications
