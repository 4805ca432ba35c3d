// One-shot timers. PollEventLoop fires them on its thread; ManualTimerService (the test double)
// fires them when a test advances its time.
#pragma once

#include <cstdint>
#include <functional>

namespace lumivale::xpc {

class TimerService {
public:
    using TimerID = std::uint64_t;

    virtual ~TimerService() = default;

    // Calls `fire` once, `seconds` from now, on a thread of the service's choosing. Any thread.
    virtual TimerID schedule(double seconds, std::function<void()> fire) = 0;
    // The timer does not fire after this returns, unless it is firing already. Any thread.
    virtual void cancel(TimerID id) = 0;
};

} // namespace lumivale::xpc
