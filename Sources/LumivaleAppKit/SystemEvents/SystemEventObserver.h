// Calls one callback after events that may have changed the machine's readings, so that the
// controller evaluates at once instead of at its next tick. Events that come within a short window
// of each other (a dock plugged in brings power, screens and a profile change at once) make one
// call, at the window's end.
#pragma once

#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "Platform/Timers/TimerService.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivale {

class SystemEventObserver {
public:
    // Events come in bursts: plugging in a dock brings the adapter's and the battery's changes,
    // screens and a power-profile change within moments. Every call costs the controller a whole
    // tick (a scan of every process and a call to the helper), and calls queue up behind one
    // another, so a burst makes one call, after its last event, when the readings have settled.
    static constexpr double coalescingWindow = 0.25; // seconds

    // Starts every feed at once. The timers run on the main thread.
    SystemEventObserver(timers::TimerService& timers, std::vector<std::unique_ptr<SystemEventFeed>> feeds,
                        std::function<void()> onChange, std::shared_ptr<LogSink> logSink = nullptr);
    ~SystemEventObserver();
    SystemEventObserver(const SystemEventObserver&) = delete;
    SystemEventObserver& operator=(const SystemEventObserver&) = delete;

    // Stops every feed and drops a call still waiting in the window. Again: nothing.
    void invalidate();

private:
    void changed(const std::string& what);

    timers::TimerService& timers_;
    std::vector<std::unique_ptr<SystemEventFeed>> feeds_;
    std::function<void()> onChange_;
    Logger logger_;
    bool invalidated_ = false;
    // Declared last: cancelled before what its call uses goes.
    timers::ScheduledTimer pending_;
};

} // namespace lumivale
