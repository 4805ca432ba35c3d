// The wake-up of a loop that polls descriptors: a CLOCK_BOOTTIME timerfd pointed at the earliest
// deadline of a DeadlineScheduler, so that a deadline that passed while the machine slept fires at
// wake-up. The descriptor follows the scheduler from whichever thread schedules or cancels; setting
// its deadline wakes nobody, so a loop that only serves a periodic timer wakes once per period.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/Timers/DeadlineScheduler.h"

namespace lumivale::timers {

class DeadlineTimerFd {
public:
    // Throws std::system_error when the descriptor cannot be made. `diagnostics` is told when it
    // cannot be armed. Follows `scheduler`, which must be used only after this and not after it
    // is gone (declare the scheduler first, then this).
    DeadlineTimerFd(DeadlineScheduler& scheduler, Diagnostics diagnostics = nullptr);
    ~DeadlineTimerFd();
    DeadlineTimerFd(const DeadlineTimerFd&) = delete;
    DeadlineTimerFd& operator=(const DeadlineTimerFd&) = delete;

    // Readable once the earliest deadline has come.
    int fd() const { return fd_.get(); }
    // Clears the descriptor after it was readable; then scheduler.runDue() fires what is due.
    void drain() const;

private:
    void arm(std::optional<double> deadline);

    DeadlineScheduler& scheduler_;
    Diagnostics diagnostics_;
    UniqueFd fd_;
};

} // namespace lumivale::timers
