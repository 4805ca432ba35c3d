/*
 * Serves descriptors, timers and posted work from one poll call per round, in that order. Other
 * threads reach the loop through the mutex-guarded work queue and scheduler; an eventfd write or a
 * re-armed timerfd then ends its wait. The reader map has no lock and belongs to the loop's
 * thread. Stopping closes the work queue, which the loop checks before each wait.
 */
#include "Platform/Timers/PollEventLoop.h"

#include "Platform/SystemError/ErrnoText.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace lumivale::timers {

namespace {

UniqueFd makeWakeFd() {
    UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd) throw EventLoopError(failedTo("make", "the loop's wake-up event", errno));
    return fd;
}

// A bounded batch per round: a burst of posted work must not keep the readers waiting, or the
// peer's replies pile up unread until its sends fail.
constexpr std::size_t postedBatch = 32;

} // namespace

PollEventLoop::PollEventLoop(Diagnostics diagnostics)
    : diagnostics_(std::move(diagnostics)), wakeFd_(makeWakeFd()), timers_(continuousSeconds, diagnostics_),
      timerFd_([this]() -> DeadlineTimerFd {
          // The result is built directly in timerFd_, which matters because the class can be
          // neither copied nor moved and its watcher captures its own address.
          try {
              return DeadlineTimerFd(timers_, diagnostics_);
          } catch (const std::system_error& error) {
              throw EventLoopError(failedTo("make", "the loop's timer", error.code().value()));
          }
      }()) {}

PollEventLoop::~PollEventLoop() = default;

EventLoop::ReaderID PollEventLoop::addReader(int fd, std::function<void()> onReadable) {
    // IDs are not reused, so one collected for the current round cannot come to name a reader
    // added later in it.
    const ReaderID id = nextReaderID_++;
    readers_.emplace(id, Reader{fd, POLLIN, std::move(onReadable)});
    return id;
}

std::optional<EventLoop::ReaderID> PollEventLoop::addWriter(int fd, std::function<void()> onWritable) {
    // Writers share the readers' map and ID sequence, which is why removeReader serves both.
    const ReaderID id = nextReaderID_++;
    readers_.emplace(id, Reader{fd, POLLOUT, std::move(onWritable)});
    return id;
}

void PollEventLoop::removeReader(ReaderID id) { readers_.erase(id); }

void PollEventLoop::post(std::function<void()> work) {
    if (posted_.push(std::move(work))) wake();
}

TimerService::TimerID PollEventLoop::schedule(double seconds, std::function<void()> fire) {
    return timers_.schedule(seconds, std::move(fire));
}

void PollEventLoop::cancel(TimerID id) { timers_.cancel(id); }

void PollEventLoop::stop() {
    // Closed before waking: the other way round, the loop could use up the wake-up, find the queue
    // still open and sleep again.
    posted_.close();
    wake();
}

void PollEventLoop::wake() {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already non-zero: the loop is woken either way.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

void PollEventLoop::run() {
    runUntil([] { return false; });
}

void PollEventLoop::runUntil(const std::function<bool()>& finished) {
    std::vector<pollfd> fds;
    std::vector<ReaderID> ids;
    for (;;) {
        if (posted_.isClosed() || finished()) return;
        // Rebuilt every round because callbacks may add or remove readers. Slots 0 and 1 are the
        // wake-up and the timer; the two zeros in `ids` keep both vectors aligned, and real IDs
        // start at 1.
        fds.assign({pollfd{wakeFd_.get(), POLLIN, 0}, pollfd{timerFd_.fd(), POLLIN, 0}});
        ids.assign(2, 0);
        for (const auto& [id, reader] : readers_) {
            fds.push_back(pollfd{reader.fd, reader.events, 0});
            ids.push_back(id);
        }
        // Of 40 posted items a round runs 32, after the wake-up counter was drained; the zero
        // time-out keeps the loop from sleeping on the other 8.
        const int ready = ::poll(fds.data(), fds.size(), posted_.isReady() ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw EventLoopError(failedTo("wait for", "the loop's descriptors", errno));
        }
        if (fds[0].revents != 0) {
            std::uint64_t count;
            // A non-blocking counter; EAGAIN only means another round drained it.
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_.get(), &count, sizeof count);
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            // A reader removed by an earlier callback of this round is not called.
            const auto reader = readers_.find(ids[i]);
            if (reader == readers_.end()) continue;
            // Copied, because the callback may remove its own reader, which would destroy the
            // function while it runs.
            const std::function<void()> callback = reader->second.onReadable;
            runGuarded("A reader callback", callback, diagnostics_);
        }
        if (fds[1].revents != 0) {
            // Drained before runDue, which re-arms the descriptor: draining afterwards could
            // swallow the expiry of a new deadline that has already passed.
            timerFd_.drain();
            timers_.runDue();
        }
        posted_.runBatch(postedBatch, diagnostics_);
    }
}

} // namespace lumivale::timers
