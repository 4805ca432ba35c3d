// The copied state of a command box: true from a press of its copy button until 2 s after that press.
// Each press starts its own reset and none cancels an earlier one, so after two quick presses the
// state returns to false 2 s after the first.
#pragma once

#include "Platform/Timers/ScheduledTimer.h"
#include "Platform/Timers/TimerService.h"

#include <cstdint>
#include <functional>
#include <map>

namespace lumivale::app {

class CopyFeedback {
public:
    static constexpr double showFor = 2.0;

    // `changed` is called whenever `copied` changes; timers fire on the caller's thread.
    // The pending resets are cancelled when it goes.
    CopyFeedback(timers::TimerService& timers, std::function<void()> changed);

    CopyFeedback(const CopyFeedback&) = delete;
    CopyFeedback& operator=(const CopyFeedback&) = delete;

    void pressed();
    bool copied() const { return copied_; }

private:
    void set(bool value);

    timers::TimerService& timers_;
    std::function<void()> changed_;
    bool copied_ = false;
    std::uint64_t nextReset_ = 0;
    std::map<std::uint64_t, timers::ScheduledTimer> resets_;
};

} // namespace lumivale::app
