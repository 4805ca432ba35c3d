// The power events of a simulated machine: it binds the machine's "events.sock" and reads one
// event per datagram, accepted only from our own user or root.
#pragma once

#include "Platform/FileDescriptor/BoundSocketPath.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/PowerEventSource.h"
#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Platform/Timers/DescriptorWatch.h"

#include <sys/types.h>

namespace lumivale {

class SimulatedPowerEventSource final : public PowerEventSource {
public:
    // Throws SimulatedMachineError when the socket cannot be bound. A stale socket left by an
    // earlier run is replaced; any other file in its place is an error.
    explicit SimulatedPowerEventSource(const SimulatedMachine& machine);
    ~SimulatedPowerEventSource() override;
    SimulatedPowerEventSource(const SimulatedPowerEventSource&) = delete;
    SimulatedPowerEventSource& operator=(const SimulatedPowerEventSource&) = delete;

    void start(timers::EventLoop& loop, Deliver deliver) override;
    void stop() override { watch_.reset(); }

    // What the socket holds now, without blocking.
    std::vector<PowerEvent> readEvents();

private:
    std::filesystem::path path_;
    UniqueFd socket_;
    BoundSocketPath boundSocket_; // removed with the source while it is still ours, not a newer helper's
    timers::DescriptorWatch watch_;
};

} // namespace lumivale
