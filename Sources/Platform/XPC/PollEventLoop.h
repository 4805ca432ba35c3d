// An EventLoop and TimerService over poll(2) on the thread that calls run(): the helper client's
// own I/O thread, and the fake helper in tests. Timers use the steady clock.
#pragma once

#include "Platform/XPC/EventLoop.h"
#include "Platform/XPC/TimerService.h"
#include "Platform/FileDescriptor/UniqueFd.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace lumivale::xpc {

// The loop could not be set up or poll failed; the message names the call and the errno text.
class EventLoopError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PollEventLoop final : public EventLoop, public TimerService {
public:
    PollEventLoop(); // throws EventLoopError when its wake-up eventfd cannot be made
    ~PollEventLoop() override;
    PollEventLoop(const PollEventLoop&) = delete;
    PollEventLoop& operator=(const PollEventLoop&) = delete;

    ReaderID addReader(int fd, std::function<void()> onReadable) override;
    std::optional<ReaderID> addWriter(int fd, std::function<void()> onWritable) override;
    void removeReader(ReaderID id) override;
    void post(std::function<void()> work) override;

    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    // Serves readers, posted work and timers until stop(). Callbacks must not throw: an exception
    // escaping one ends the process rather than leaving the loop half-run. Throws EventLoopError
    // when poll itself fails.
    void run();
    // Makes run() return after the current callback; later posts are dropped. Any thread.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Reader {
        int fd;
        short events; // POLLIN or POLLOUT
        std::function<void()> onReadable;
    };
    struct Timer {
        Clock::time_point deadline;
        std::function<void()> fire;
    };

    void wake();
    void drainWakeups();
    int pollTimeoutMilliseconds();
    void runPostedWork();
    void fireDueTimers();

    UniqueFd wakeFd_;
    std::map<ReaderID, Reader> readers_; // loop thread only
    ReaderID nextReaderID_ = 1;

    std::mutex mutex_; // guards everything below
    std::deque<std::function<void()>> posted_;
    std::map<TimerID, Timer> timers_;
    TimerID nextTimerID_ = 1;
    bool stopped_ = false;
};

} // namespace lumivale::xpc
