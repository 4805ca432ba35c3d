#include "Platform/Timers/WorkerThread.h"

#include "Platform/Timers/Clocks.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <cmath>
#include <system_error>

namespace lumivale::timers {

namespace {

void runGuarded(const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

void drain(int fd) {
    std::uint64_t count;
    // Non-blocking counters: EAGAIN only means there was nothing left to take.
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
}

} // namespace

WorkerThread::WorkerThread(std::string name)
    : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      timerFd_(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK)), name_(std::move(name)) {
    if (!wakeFd_ || !timerFd_)
        throw std::system_error(errno, std::generic_category(), "Failed to create the worker thread's descriptors");
    thread_ = std::thread([this] { run(); });
}

WorkerThread::~WorkerThread() {
    std::deque<std::function<void()>> dropped; // destroyed outside the lock
    DeadlineQueue droppedTimers;
    {
        std::lock_guard lock{mutex_};
        stopping_ = true;
        dropped.swap(queue_);
        std::swap(droppedTimers, timers_);
    }
    wake();
    thread_.join();
}

void WorkerThread::post(std::function<void()> work) {
    {
        std::lock_guard lock{mutex_};
        if (stopping_) return;
        queue_.push_back(std::move(work));
    }
    wake();
}

TimerService::TimerID WorkerThread::schedule(double seconds, std::function<void()> fire) {
    const double delay = std::isfinite(seconds) ? std::max(seconds, 0.0) : (seconds > 0 ? 1e9 : 0.0);
    std::lock_guard lock{mutex_};
    if (stopping_) return 0;
    const auto id = timers_.add(continuousSeconds() + delay, std::move(fire));
    arm();
    return id;
}

void WorkerThread::cancel(TimerID id) {
    std::function<void()> dropped; // destroyed after the lock is let go
    std::lock_guard lock{mutex_};
    dropped = timers_.remove(id);
    arm();
}

void WorkerThread::wake() {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already non-zero: the thread is woken either way.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

void WorkerThread::arm() {
    const auto next = timers_.nextDeadline();
    if (next == armedDeadline_) return;
    itimerspec when{};
    if (next) {
        when.it_value = absoluteDeadline(*next);
    }
    // Setting a deadline wakes nobody: poll() returns when it has passed, or at once when it
    // already has. EINVAL and the like cannot happen with these values.
    ::timerfd_settime(timerFd_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
    armedDeadline_ = next;
}

void WorkerThread::run() {
    ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        pollfd fds[2] = {{wakeFd_.get(), POLLIN, 0}, {timerFd_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) drain(wakeFd_.get());
        if (fds[1].revents != 0) drain(timerFd_.get());
        // Due timers, then the work posted so far; timers and work added meanwhile wait for the
        // next round, so neither can keep the other waiting for long.
        const double now = continuousSeconds();
        TimerID addedBefore;
        std::size_t postedCount;
        {
            std::lock_guard lock{mutex_};
            if (stopping_) return;
            addedBefore = timers_.nextID();
            postedCount = queue_.size();
        }
        for (;;) {
            std::function<void()> fire;
            {
                std::lock_guard lock{mutex_};
                if (stopping_) return;
                auto due = timers_.takeDue(now, addedBefore);
                if (!due) {
                    armedDeadline_.reset(); // fired or never armed: the next arm() sets it afresh
                    arm();
                    break;
                }
                fire = std::move(due->second);
            }
            runGuarded(fire);
        }
        for (; postedCount > 0; --postedCount) {
            std::function<void()> work;
            {
                std::lock_guard lock{mutex_};
                if (stopping_ || queue_.empty()) break;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            runGuarded(work);
        }
    }
}

} // namespace lumivale::timers
