// The receiving side of the session channel: observers registered by notification name. Observers
// run on the thread that drives the center (the application's main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lumivale::notifications {

struct Notification; // Notification.h, where notifications are coded

struct ObserverToken {
    std::uint64_t id = 0;
    friend bool operator==(ObserverToken, ObserverToken) = default;
};

using Observer = std::function<void(const Notification&)>;

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    virtual ObserverToken addObserver(std::string name, Observer observer) = 0;
    // Removing a token that is not registered does nothing.
    virtual void removeObserver(ObserverToken token) = 0;
};

} // namespace lumivale::notifications
