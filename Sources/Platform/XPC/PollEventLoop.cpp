#include "Platform/XPC/PollEventLoop.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

namespace lumivale::xpc {

namespace {

std::string errnoText(int error) { return std::system_category().message(error); }

// Callbacks are noexcept by contract; this makes a broken contract stop the process at once.
void invoke(const std::function<void()>& callback) noexcept { callback(); }

} // namespace

PollEventLoop::PollEventLoop() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wakeFd_) throw EventLoopError("eventfd failed: " + errnoText(errno));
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

TimerService::TimerID PollEventLoop::schedule(double seconds, std::function<void()> fire) {
    const double clamped = std::isfinite(seconds) ? std::max(0.0, std::min(seconds, 1e9)) : 1e9;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(clamped));
    TimerID id;
    {
        std::lock_guard lock(mutex_);
        id = nextTimerID_++;
        timers_.emplace(id, Timer{deadline, std::move(fire)});
    }
    wake();
    return id;
}

void PollEventLoop::cancel(TimerID id) {
    std::function<void()> dropped;
    std::lock_guard lock(mutex_);
    const auto timer = timers_.find(id);
    if (timer == timers_.end()) return;
    dropped = std::move(timer->second.fire);
    timers_.erase(timer);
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

void PollEventLoop::drainWakeups() {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_.get(), &count, sizeof count);
}

int PollEventLoop::pollTimeoutMilliseconds() {
    std::lock_guard lock(mutex_);
    if (!posted_.empty() || stopped_) return 0;
    if (timers_.empty()) return -1;
    auto earliest = timers_.begin()->second.deadline;
    for (const auto& [id, timer] : timers_) earliest = std::min(earliest, timer.deadline);
    const auto remaining = earliest - Clock::now();
    if (remaining <= Clock::duration::zero()) return 0;
    // Round up so a timer is never polled for a moment too early and spun on.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    return static_cast<int>(std::min<long long>(milliseconds, 60'000));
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
    const auto now = Clock::now();
    std::vector<std::pair<Clock::time_point, std::function<void()>>> due;
    {
        std::lock_guard lock(mutex_);
        for (auto timer = timers_.begin(); timer != timers_.end();) {
            if (timer->second.deadline <= now) {
                due.emplace_back(timer->second.deadline, std::move(timer->second.fire));
                timer = timers_.erase(timer);
            } else {
                ++timer;
            }
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [deadline, fire] : due) invoke(fire);
}

void PollEventLoop::run() {
    std::vector<pollfd> fds;
    std::vector<ReaderID> ids;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
        }
        fds.assign(1, pollfd{wakeFd_.get(), POLLIN, 0});
        ids.assign(1, 0);
        for (const auto& [id, reader] : readers_) {
            fds.push_back(pollfd{reader.fd, reader.events, 0});
            ids.push_back(id);
        }
        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMilliseconds());
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw EventLoopError("poll failed: " + errnoText(errno));
        }
        if (fds[0].revents != 0) drainWakeups();
        for (std::size_t i = 1; i < fds.size(); ++i) {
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
