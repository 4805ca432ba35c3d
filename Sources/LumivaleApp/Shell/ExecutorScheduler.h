// The session channel's delayed calls on the application's main executor.
#pragma once

#include "Platform/DistributedNotifications/Scheduler.h"
#include "Platform/Timers/TimerService.h"

namespace lumivale::app {

class ExecutorScheduler final : public notifications::Scheduler {
public:
    explicit ExecutorScheduler(timers::TimerService& timers) : timers_(timers) {}
    CallID callAfter(double seconds, std::function<void()> call) override {
        return timers_.schedule(seconds, std::move(call));
    }
    void cancel(CallID id) override { timers_.cancel(id); }

private:
    timers::TimerService& timers_;
};

} // namespace lumivale::app
