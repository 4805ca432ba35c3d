#include "Platform/Timers/DeadlineTimerFd.h"

#include "Platform/SystemError/ErrnoText.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace lumivale::timers {

DeadlineTimerFd::DeadlineTimerFd(DeadlineScheduler& scheduler, Diagnostics diagnostics)
    : scheduler_(scheduler), diagnostics_(std::move(diagnostics)),
      fd_(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!fd_) throw std::system_error(errno, std::generic_category(), "Failed to create a boot-time timer");
    scheduler_.watchEarliest([this](std::optional<double> earliest) { arm(earliest); });
}

DeadlineTimerFd::~DeadlineTimerFd() { scheduler_.watchEarliest(nullptr); }

void DeadlineTimerFd::arm(std::optional<double> deadline) {
    itimerspec when{};
    if (deadline) when.it_value = absoluteDeadline(*deadline);
    // Absolute on CLOCK_BOOTTIME: a deadline already past makes the descriptor readable at once.
    if (::timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME, &when, nullptr) != 0 && diagnostics_)
        diagnostics_(failedTo("arm", "a boot-time timer", errno));
}

void DeadlineTimerFd::drain() const {
    std::uint64_t expirations;
    // A non-blocking counter: EAGAIN only means there was nothing left to take.
    [[maybe_unused]] const ssize_t read = ::read(fd_.get(), &expirations, sizeof expirations);
}

} // namespace lumivale::timers
