// An EventLoop and TimerService over poll(2) on the thread that calls run(): the helper client's
// own I/O thread, the worker thread, and the fake helper in tests. Timers fire on that thread; their
// deadlines are on the continuous clock, watched by a CLOCK_BOOTTIME timerfd, so a time-out that
// passed while the machine slept fires at wake-up.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/Timers/DeadlineScheduler.h"
#include "Platform/Timers/DeadlineTimerFd.h"
#include "Platform/Timers/EventLoop.h"
#include "Platform/Timers/ExecutorGate.h"
#include "Platform/Timers/WorkQueue.h"

#include <map>
#include <stdexcept>

namespace lumivale::timers {

// The loop could not be set up or poll failed; the message names the call and the errno text.
class EventLoopError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PollEventLoop final : public EventLoop {
public:
    // Throws EventLoopError when its wake-up eventfd or its timerfd cannot be made. A callback that
    // throws is reported to `diagnostics` (see runGuarded) and the loop goes on.
    explicit PollEventLoop(Diagnostics diagnostics = nullptr);
    ~PollEventLoop() override;
    PollEventLoop(const PollEventLoop&) = delete;
    PollEventLoop& operator=(const PollEventLoop&) = delete;

    void post(std::function<void()> work) override;
    std::shared_ptr<Executor> handle() override { return gate_.handle(); }

    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    // Serves readers, posted work and timers until stop(). Throws EventLoopError when poll fails.
    void run();
    // The same, until `finished` returns true at the end of a round (checked before each wait), or
    // stop(): a caller that waits for one reply serves the loop on its own thread until then.
    void runUntil(const std::function<bool()>& finished);
    // Makes run() return after the current callback; later posts are dropped. Any thread.
    void stop();

private:
    ReaderID addReader(int fd, std::function<void()> onReadable) override;
    std::optional<ReaderID> addWriter(int fd, std::function<void()> onWritable) override;
    void removeReader(ReaderID id) override;

    struct Reader {
        int fd;
        short events; // POLLIN or POLLOUT
        std::function<void()> onReadable;
    };
    void wake();

    Diagnostics diagnostics_;
    UniqueFd wakeFd_;
    DeadlineScheduler timers_;
    DeadlineTimerFd timerFd_;
    WorkQueue posted_;
    std::map<ReaderID, Reader> readers_; // loop thread only
    ReaderID nextReaderID_ = 1;
    ExecutorGate gate_{*this}; // last: closes before the rest goes
};

} // namespace lumivale::timers
