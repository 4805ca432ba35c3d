// One source of events after which the machine's readings may have changed (wake, power supply,
// screens, power profile, thermal state). A feed reports each event with a short description for
// the log; the observer decides what to do with it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lumivale {

class SystemEventFeed {
public:
    using Changed = std::function<void(const std::string& what)>;

    virtual ~SystemEventFeed() = default;
    // Starts reporting on the main thread. Called once.
    virtual void start(Changed changed) = 0;
    // No report after this returns.
    virtual void stop() = 0;
};

} // namespace lumivale
