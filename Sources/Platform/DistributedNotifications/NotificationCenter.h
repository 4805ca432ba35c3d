// The receiving side of the session channel: observers registered by notification name. Observers
// run on the thread that drives the center (the application's main thread).
#pragma once

#include "Platform/Observation/Observation.h"

#include <functional>
#include <string>

namespace lumivale::notifications {

struct Notification; // Notification.h, where notifications are coded

using Observer = std::function<void(const Notification&)>;

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // The observer stays registered while the returned observation lives.
    virtual Observation addObserver(std::string name, Observer observer) = 0;
};

} // namespace lumivale::notifications
