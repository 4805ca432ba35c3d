#include "Platform/XPC/PollEventLoop.h"

#include "Platform/SystemError/ErrnoText.h"
#include "Platform/Timers/Clocks.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

namespace lumivale::xpc {

namespace {

// Callbacks are noexcept by contract; this makes a broken contract stop the process at once.
void invoke(const std::function<void()>& callback) noexcept { callback(); }

} // namespace

PollEventLoop::PollEventLoop()
    : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      timerFd_(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!wakeFd_) throw EventLoopError("eventfd failed: " + errnoText(errno));
    if (!timerFd_) throw EventLoopError("timerfd_create failed: " + errnoText(errno));
}

PollEventLoop::~PollEventLoop() = default;

EventLoop::ReaderID PollEventLoop::addReader(int fd, std::function<void()> onReadable) {
    const ReaderID id = nextReaderID_++;
    readers_.emplace(id, Reader{fd, POLLIN, std::move(onReadable)});
    return id;
}

std::optional<EventLoop::ReaderID> PollEventLoop::addWriter(int fd, std::function<void()> onWritable) {
    const ReaderID id = nextReaderID_++;
    readers_.emplace(id, Reader{fd, POLLOUT, std::move(onWritable)});
    return id;
}

void PollEventLoop::removeReader(ReaderID id) { readers_.erase(id); }

void PollEventLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return; // `work` is destroyed on return, outside the lock
        posted_.push_back(std::move(work));
    }
    wake();
}

timers::TimerService::TimerID PollEventLoop::schedule(double seconds, std::function<void()> fire) {
    const double clamped = std::isfinite(seconds) ? std::max(0.0, std::min(seconds, 1e9)) : 1e9;
    const double deadline = timers::continuousSeconds() + clamped;
    TimerID id;
    {
        std::lock_guard lock(mutex_);
        id = timers_.add(deadline, std::move(fire));
    }
    wake();
    return id;
}

void PollEventLoop::cancel(TimerID id) {
    std::function<void()> dropped; // destroyed after the lock is let go
    std::lock_guard lock(mutex_);
    dropped = timers_.remove(id);
}

void PollEventLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake();
}

void PollEventLoop::wake() {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already non-zero: the loop is woken either way.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

void PollEventLoop::drain(int fd) {
    std::uint64_t count;
    // Both descriptors are non-blocking counters; EAGAIN only means another round drained it.
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
}

int PollEventLoop::pollTimeoutMilliseconds() {
    std::lock_guard lock(mutex_);
    return !posted_.empty() || stopped_ ? 0 : -1;
}

void PollEventLoop::armTimerFd() {
    std::optional<double> next;
    {
        std::lock_guard lock(mutex_);
        next = timers_.nextDeadline();
    }
    if (next == armedDeadline_) return;
    itimerspec when{};
    if (next) {
        when.it_value = timers::absoluteDeadline(*next);
    }
    if (::timerfd_settime(timerFd_.get(), TFD_TIMER_ABSTIME, &when, nullptr) != 0)
        throw EventLoopError("timerfd_settime failed: " + errnoText(errno));
    armedDeadline_ = next;
}

void PollEventLoop::runPostedWork() {
    // A bounded batch per round: a burst of posted work must not keep the readers waiting, or the
    // peer's replies pile up unread until its sends fail.
    constexpr std::size_t batchLimit = 32;
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(mutex_);
        while (!posted_.empty() && work.size() < batchLimit) {
            work.push_back(std::move(posted_.front()));
            posted_.pop_front();
        }
    }
    for (auto& item : work) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
        }
        invoke(item);
    }
}

void PollEventLoop::fireDueTimers() {
    const double now = timers::continuousSeconds();
    TimerID addedBefore;
    {
        std::lock_guard lock(mutex_);
        if (const auto next = timers_.nextDeadline(); !next || *next > now) return;
        addedBefore = timers_.nextID();
    }
    // One at a time: a timer cancelled by an earlier one of the same round does not fire.
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            auto due = timers_.takeDue(now, addedBefore);
            if (!due) return;
            fire = std::move(due->second);
        }
        invoke(fire);
    }
}

void PollEventLoop::run() {
    runUntil([] { return false; });
}

void PollEventLoop::runUntil(const std::function<bool()>& finished) {
    std::vector<pollfd> fds;
    std::vector<ReaderID> ids;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
        }
        if (finished()) return;
        armTimerFd();
        fds.assign({pollfd{wakeFd_.get(), POLLIN, 0}, pollfd{timerFd_.get(), POLLIN, 0}});
        ids.assign(2, 0);
        for (const auto& [id, reader] : readers_) {
            fds.push_back(pollfd{reader.fd, reader.events, 0});
            ids.push_back(id);
        }
        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMilliseconds());
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw EventLoopError("poll failed: " + errnoText(errno));
        }
        if (fds[0].revents != 0) drain(wakeFd_.get());
        if (fds[1].revents != 0) {
            drain(timerFd_.get());
            armedDeadline_.reset(); // fired: a later round arms it again
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            // A reader removed by an earlier callback of this round is not called.
            const auto reader = readers_.find(ids[i]);
            if (reader == readers_.end()) continue;
            const std::function<void()> callback = reader->second.onReadable;
            invoke(callback);
        }
        fireDueTimers();
        runPostedWork();
    }
}

} // namespace lumivale::xpc
