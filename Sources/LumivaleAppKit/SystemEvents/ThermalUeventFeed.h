// Thermal changes as the kernel announces them: uevents of the thermal class (a zone crossed a trip
// point, a cooling device changed state). Without the uevent socket there are no such events; the
// controller's regular tick still reads the thermal state.
#pragma once

#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/Timers/DescriptorWatch.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

class ThermalUeventFeed final : public SystemEventFeed {
public:
    // A uevent datagram ("ACTION@DEVPATH" and NUL-separated KEY=VALUE fields) of SUBSYSTEM=thermal:
    // its device path for the log.
    static std::optional<std::string> thermalEvent(std::string_view datagram);

    // Opens the kernel's uevent broadcast, watched on `loop` (the main thread's, which outlives the
    // feed); an absent socket only means no events.
    explicit ThermalUeventFeed(timers::EventLoop& loop);
    // A descriptor of datagrams, for tests.
    ThermalUeventFeed(UniqueFd socket, timers::EventLoop& loop);

    void start(Changed changed) override;
    void stop() override;

private:
    void drain();

    UniqueFd socket_;
    timers::EventLoop& loop_;
    timers::DescriptorWatch watch_;
    Changed changed_;
};

} // namespace lumivale
