// An event loop over sd-event, for the daemon's main thread and its connection thread: descriptor
// watches, posted work and one-shot timers on CLOCK_BOOTTIME fired on the loop's thread. It also
// gives the daemon shell the sd_event object for its tick timer and signal sources.
//
// Posted work (a WorkQueue) and timers (a DeadlineScheduler) are kept as every loop keeps them; an
// eventfd that a source of the loop drains wakes it, so any thread may post or schedule; everything
// else happens on the loop's thread.
#pragma once

#include "LumivaleHelperKit/SdEvent.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/Timers/DeadlineScheduler.h"
#include "Platform/Timers/EventLoop.h"
#include "Platform/Timers/ExecutorGate.h"
#include "Platform/Timers/WorkQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace lumivale {

class SdEventLoop final : public timers::EventLoop {
public:
    // Told about a callback that threw (the exception stops there) and a timer it cannot arm.
    using Diagnostics = timers::Diagnostics;

    // Throws SdEventError when the loop, its wake-up eventfd or its timer source cannot be made.
    explicit SdEventLoop(Diagnostics diagnostics = nullptr);
    ~SdEventLoop() override;
    SdEventLoop(const SdEventLoop&) = delete;
    SdEventLoop& operator=(const SdEventLoop&) = delete;

    sd_event* get() const { return event_.get(); }

    void post(std::function<void()> work) override;
    std::shared_ptr<timers::Executor> handle() override { return gate_.handle(); }

    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    // Posted work runs in bounded batches at this sd-event priority (lower runs first; default 0).
    // Throws SdEventError.
    void setPostedWorkPriority(std::int64_t priority);
    // Descriptors watched from now on are served at this sd-event priority (default 0).
    void setWatchPriority(std::int64_t priority) { watchPriority_ = priority; }

    // Dispatches until exit(); returns the exit code. Throws SdEventError when sd-event fails.
    int run();
    // Loop thread only. Makes run() return `code` after the current callback; work posted from
    // now on, or still queued, is dropped.
    void exit(int code);

    // Runs `callback`, reporting an escaping exception to the diagnostics instead of letting it
    // cross into sd-event.
    void guarded(std::string_view what, const std::function<void()>& callback) const noexcept;

private:
    // Throws SdEventError when the descriptor cannot be watched.
    ReaderID addReader(int fd, std::function<void()> onReadable) override;
    std::optional<ReaderID> addWriter(int fd, std::function<void()> onWritable) override;
    void removeReader(ReaderID id) override;
    ReaderID addSource(int fd, std::uint32_t events, std::function<void()> callback);
    struct Reader {
        SdEventLoop* loop;
        SdEventSourcePtr source;
        std::function<void()> onReadable;
    };

    static int readable(sd_event_source* source, int fd, uint32_t events, void* userdata);
    static int woken(sd_event_source* source, int fd, uint32_t events, void* userdata);
    static int timerFired(sd_event_source* source, uint64_t usec, void* userdata);
    void wake();
    void armTimer();

    Diagnostics diagnostics_;
    SdEventPtr event_;
    UniqueFd wakeFd_;
    SdEventSourcePtr wakeSource_;
    SdEventSourcePtr timerSource_;
    std::map<ReaderID, Reader> readers_; // loop thread only
    ReaderID nextReaderID_ = 1;
    std::int64_t watchPriority_ = 0;

    timers::WorkQueue posted_;
    timers::DeadlineScheduler timers_;
    // While the loop's thread fires timers: it arms the timer source afterwards anyway.
    std::atomic<bool> firing_ = false;
    timers::ExecutorGate gate_{*this}; // last: closes before the rest goes
};

} // namespace lumivale
