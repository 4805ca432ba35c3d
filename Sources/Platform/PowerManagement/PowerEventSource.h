// Power events for an event loop: fd() becomes readable when events may be pending, and
// readEvents() then collects them without blocking. Implementations: LinuxPowerEventSource
// (kernel uevents, the lid switch, logind signals), SimulatedPowerEventSource (datagrams sent
// to the simulated machine) and InMemoryPowerEventSource (a unit-test double).
#pragma once

#include "Platform/PowerManagement/PowerEvent.h"

#include <vector>

namespace lumivale {

class PowerEventSource {
public:
    virtual ~PowerEventSource() = default;

    // Watch for EPOLLIN; the descriptor stays the same for the life of the source.
    virtual int fd() const = 0;
    // Never blocks for longer than a bus call time-out and never throws; an empty result is normal
    // (a wake-up that carried nothing of interest).
    virtual std::vector<PowerEvent> readEvents() = 0;
};

} // namespace lumivale
