#include "LumivaleHelperKit/SdEventLoop.h"

#include "Platform/SystemError/ErrnoText.h"
#include "Platform/Timers/Clocks.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

namespace lumivale {

namespace {

// Timers may fire this much late so that sd-event can coalesce wake-ups.
constexpr std::uint64_t timerAccuracy = 1000; // microseconds

} // namespace

SdEventError SdEventError::fromResult(const std::string& what, int negativeErrno) {
    return SdEventError(what + ": " + errnoText(-negativeErrno));
}

SdEventLoop::SdEventLoop(Diagnostics diagnostics)
    : diagnostics_(std::move(diagnostics)), timers_(timers::continuousSeconds, diagnostics_) {
    sd_event* event = nullptr;
    if (const int r = sd_event_new(&event); r < 0) throw SdEventError::fromResult("sd_event_new", r);
    event_.reset(event);

    wakeFd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd_) throw SdEventError::fromResult("eventfd", -errno);
    sd_event_source* source = nullptr;
    if (const int r = sd_event_add_io(event_.get(), &source, wakeFd_.get(), EPOLLIN, &SdEventLoop::woken, this); r < 0)
        throw SdEventError::fromResult("sd_event_add_io (wake-up eventfd)", r);
    wakeSource_.reset(source);

    source = nullptr;
    if (const int r =
            sd_event_add_time(event_.get(), &source, CLOCK_BOOTTIME, 0, timerAccuracy, &SdEventLoop::timerFired, this);
        r < 0)
        throw SdEventError::fromResult("sd_event_add_time (timers)", r);
    timerSource_.reset(source);
    // Armed for the earliest timer once there is one, on the loop's thread, which a change wakes.
    sd_event_source_set_enabled(timerSource_.get(), SD_EVENT_OFF);
    timers_.watchEarliest([this](std::optional<double>) {
        if (!firing_) wake();
    });
}

SdEventLoop::~SdEventLoop() {
    timers_.watchEarliest(nullptr);
    // Sources first: they hold references to the loop.
    readers_.clear();
    timerSource_.reset();
    wakeSource_.reset();
}

void SdEventLoop::guarded(std::string_view what, const std::function<void()>& callback) const noexcept {
    timers::runGuarded(what, callback, diagnostics_);
}

timers::EventLoop::ReaderID SdEventLoop::addSource(int fd, std::uint32_t events, std::function<void()> callback) {
    const ReaderID id = nextReaderID_++;
    auto& reader = readers_[id];
    reader.loop = this;
    reader.onReadable = std::move(callback);
    sd_event_source* source = nullptr;
    if (const int r = sd_event_add_io(event_.get(), &source, fd, events, &SdEventLoop::readable, &reader); r < 0) {
        readers_.erase(id);
        throw SdEventError::fromResult("sd_event_add_io (fd " + std::to_string(fd) + ")", r);
    }
    reader.source.reset(source);
    if (watchPriority_ != 0)
        if (const int r = sd_event_source_set_priority(source, watchPriority_); r < 0) {
            readers_.erase(id);
            throw SdEventError::fromResult("sd_event_source_set_priority (fd " + std::to_string(fd) + ")", r);
        }
    return id;
}

timers::EventLoop::ReaderID SdEventLoop::addReader(int fd, std::function<void()> onReadable) {
    return addSource(fd, EPOLLIN, std::move(onReadable));
}

// A reply that finds the socket full waits for room instead of ending the connection.
std::optional<timers::EventLoop::ReaderID> SdEventLoop::addWriter(int fd, std::function<void()> onWritable) {
    return addSource(fd, EPOLLOUT, std::move(onWritable));
}

void SdEventLoop::removeReader(ReaderID id) { readers_.erase(id); }

int SdEventLoop::readable(sd_event_source*, int, uint32_t, void* userdata) {
    auto* reader = static_cast<Reader*>(userdata);
    // A copy: the callback may remove its own reader.
    const std::function<void()> callback = reader->onReadable;
    reader->loop->guarded("A reader callback", callback);
    return 0; // never an error: sd-event would switch the source off for good
}

void SdEventLoop::post(std::function<void()> work) {
    if (posted_.push(std::move(work))) wake();
}

void SdEventLoop::wake() {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already non-zero: the loop is woken either way.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

timers::TimerService::TimerID SdEventLoop::schedule(double seconds, std::function<void()> fire) {
    return timers_.schedule(seconds, std::move(fire));
}

void SdEventLoop::cancel(TimerID id) { timers_.cancel(id); }

void SdEventLoop::armTimer() {
    const auto next = timers_.nextDeadline();
    int r = 0;
    if (!next) {
        r = sd_event_source_set_enabled(timerSource_.get(), SD_EVENT_OFF);
    } else {
        r = sd_event_source_set_time(timerSource_.get(),
                                     static_cast<std::uint64_t>(std::llround(std::max(*next, 0.0) * 1e6)));
        if (r >= 0) r = sd_event_source_set_enabled(timerSource_.get(), SD_EVENT_ONESHOT);
    }
    if (r < 0 && diagnostics_) diagnostics_(failedTo("arm", "the loop's timer", -r));
}

int SdEventLoop::timerFired(sd_event_source*, uint64_t, void* userdata) {
    auto* loop = static_cast<SdEventLoop*>(userdata);
    if (loop->posted_.isClosed()) return 0;
    loop->firing_ = true;
    loop->timers_.runDue();
    loop->firing_ = false;
    loop->armTimer();
    return 0;
}

int SdEventLoop::woken(sd_event_source*, int, uint32_t, void* userdata) {
    auto* loop = static_cast<SdEventLoop*>(userdata);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(loop->wakeFd_.get(), &count, sizeof count);
    loop->armTimer();
    // A bounded batch per turn: between batches sd-event serves whatever else is pending, sources
    // of a higher priority first, so a flood of posted work never holds them back for long.
    constexpr std::size_t batchLimit = 16;
    if (loop->posted_.runBatch(batchLimit, loop->diagnostics_)) loop->wake(); // another turn
    return 0;
}

void SdEventLoop::setPostedWorkPriority(std::int64_t priority) {
    if (const int r = sd_event_source_set_priority(wakeSource_.get(), priority); r < 0)
        throw SdEventError::fromResult("sd_event_source_set_priority (posted work)", r);
}

int SdEventLoop::run() {
    const int r = sd_event_loop(event_.get());
    if (r < 0) throw SdEventError::fromResult("sd_event_loop", r);
    return r;
}

void SdEventLoop::exit(int code) {
    posted_.close();
    posted_.takeAll(); // dropped here, on the loop's thread
    timers_.close();
    sd_event_exit(event_.get(), code);
}

} // namespace lumivale
