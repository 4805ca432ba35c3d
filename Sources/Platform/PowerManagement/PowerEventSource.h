// Power events delivered on an event loop: start() watches the source's descriptors (and times its
// retries) on the loop it is given and calls back there with each event. Implementations:
// LinuxPowerEventSource (kernel uevents, the lid switch, logind signals), SimulatedPowerEventSource
// (datagrams sent to the simulated machine) and InMemoryPowerEventSource (a unit-test double).
#pragma once

#include "Platform/PowerManagement/PowerEvent.h"
#include "Platform/Timers/EventLoop.h"

#include <functional>

namespace lumivale {

class PowerEventSource {
public:
    using Deliver = std::function<void(const PowerEvent& event)>;

    virtual ~PowerEventSource() = default;

    // From now until stop() or the source goes, calls `deliver` on `loop`'s thread with each event,
    // in order. On the loop's thread or before it runs; `loop` outlives the source. Throws when a
    // descriptor cannot be watched on this loop.
    virtual void start(timers::EventLoop& loop, Deliver deliver) = 0;
    // Nothing is delivered once this returns. On the loop's thread, or after it has stopped.
    virtual void stop() = 0;
};

} // namespace lumivale
