// Test double of TimerService: time stands still until advance() moves it; due timers then fire on
// the thread that called advance(), in deadline order.
#pragma once

#include "Platform/XPC/TimerService.h"

#include <cstddef>
#include <map>
#include <mutex>

namespace lumivale::xpc {

class ManualTimerService final : public TimerService {
public:
    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    void advance(double seconds);
    std::size_t scheduledCount() const;

private:
    struct Timer {
        double deadline;
        std::function<void()> fire;
    };

    mutable std::mutex mutex_;
    double now_ = 0;
    std::map<TimerID, Timer> timers_;
    TimerID nextID_ = 1;
};

} // namespace lumivale::xpc
