// The registrations of a notification center and their dispatch, shared by the Linux center and
// its in-process double.
#pragma once

#include "Platform/DistributedNotifications/NotificationCenter.h"

#include <cstddef>
#include <vector>

namespace lumivale::notifications {

class ObserverTable {
public:
    ObserverToken add(std::string name, Observer observer);
    void remove(ObserverToken token);
    std::size_t count() const { return entries_.size(); }
    std::vector<std::string> names() const; // of every registration, in registration order

    // Calls every observer of the notification's name in registration order; returns how many were
    // registered for it. An observer removed by an earlier one during this dispatch is not called.
    // An observer that throws is skipped; exceptions never leave the dispatch.
    std::size_t dispatch(const Notification& notification) noexcept;

private:
    struct Entry {
        ObserverToken token;
        std::string name;
        Observer observer;
    };
    std::vector<Entry> entries_;
    std::uint64_t nextID_ = 1;
};

} // namespace lumivale::notifications
