// The power events of the helper's own source (logind's PrepareForSleep and lid properties, kernel
// uevents of the power-supply class) as system events: a wake, a power-supply change and a lid
// change each count; the approach of sleep and shutdown do not, since nothing is to be read then.
#pragma once

#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"
#include "Platform/PowerManagement/PowerEventSource.h"

#include <memory>

namespace lumivale {

class PowerEventFeed final : public SystemEventFeed {
public:
    // The source is served on `loop` (the main thread's), which outlives the feed.
    PowerEventFeed(std::unique_ptr<PowerEventSource> source, timers::EventLoop& loop);

    void start(Changed changed) override;
    void stop() override;

    static bool counts(PowerEventKind kind);

private:
    std::unique_ptr<PowerEventSource> source_;
    timers::EventLoop& loop_;
    Changed changed_;
};

} // namespace lumivale
