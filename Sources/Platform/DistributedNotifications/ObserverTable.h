// The registrations of a notification center by notification name and their dispatch, shared by
// the Linux center and its in-process double.
#pragma once

#include "Platform/DistributedNotifications/NotificationCenter.h"
#include "Platform/Observation/ObserverList.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lumivale::notifications {

class ObserverTable {
public:
    Observation add(std::string name, Observer observer);
    std::size_t count() const { return registrations_.size(); }
    std::vector<std::string> names() const; // of every registration, in registration order

    // Calls every observer of the notification's name in registration order, under the rule of an
    // observer list (one removed by an earlier one meanwhile is not called); returns how many were
    // registered for it. An observer that throws is skipped; exceptions never leave the dispatch.
    std::size_t dispatch(const Notification& notification) noexcept;

private:
    struct Registration {
        std::string name;
        Observer observer;
    };
    ObserverList<Registration> registrations_;
};

} // namespace lumivale::notifications
