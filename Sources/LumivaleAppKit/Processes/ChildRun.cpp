#include "LumivaleAppKit/Processes/ChildRun.h"

#include "Platform/ChildProcesses/ChildProcess.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/Timers/Clocks.h"
#include "Platform/Timers/DescriptorWatch.h"
#include "Platform/Timers/ScheduledTimer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

namespace lumivale {
namespace {

// What one stream produced: the head and the tail of it, and how much was dropped in between.
class OutputBuffer {
public:
    void append(const char* data, std::size_t size) {
        const std::size_t toHead = std::min(size, ChildRun::keptHeadBytes - head_.size());
        head_.append(data, toHead);
        tail_.append(data + toHead, size - toHead);
        // Trim in large steps so appending stays linear.
        if (tail_.size() > 2 * ChildRun::keptTailBytes) {
            const std::size_t excess = tail_.size() - ChildRun::keptTailBytes;
            tail_.erase(0, excess);
            omitted_ += excess;
        }
    }

    std::string text() const {
        std::string tail = tail_;
        std::size_t omitted = omitted_;
        if (tail.size() > ChildRun::keptTailBytes) {
            omitted += tail.size() - ChildRun::keptTailBytes;
            tail.erase(0, tail.size() - ChildRun::keptTailBytes);
        }
        std::string bytes = head_;
        if (omitted > 0) bytes += "\n[" + std::to_string(omitted) + " bytes of output left out]\n";
        bytes += tail;
        return process::replacingInvalidUTF8(bytes);
    }

private:
    std::string head_;
    std::string tail_;
    std::size_t omitted_ = 0;
};

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

std::optional<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

constexpr double drainAfterExit = 1.0;
constexpr double killAfterTimeout = 2.0;
constexpr double giveUpAfterTimeout = 4.0;

} // namespace

// One child from launch to reaping; its watches and timers are the runner's, on the owner's loop.
class ChildRunner::Run {
public:
    Run(ChildProcess started, UniqueFd stdoutRead, UniqueFd stderrRead, ChildRun::Completion done)
        : child(std::move(started)), completion(std::move(done)) {
        pipes[0] = std::move(stdoutRead);
        pipes[1] = std::move(stderrRead);
    }

    // Reads what one pipe holds; true when the pipe has reached its end.
    bool readFrom(int stream) {
        char chunk[65536];
        const ssize_t got = ::read(pipes[stream].get(), chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
        if (got <= 0) return true;
        output[stream].append(chunk, static_cast<std::size_t>(got));
        return false;
    }

    bool collected() const { return status && !pipes[0] && !pipes[1]; }

    void stopWatching() {
        for (auto& reader : readers) reader.reset();
        timeouts.clear();
    }

    // The child leads its own session and group (spawned so) and is not reaped yet, so the group
    // ID is still the child's: the kill reaches whatever it started.
    void killGroup() {
        if (::kill(-child.pid(), SIGKILL) != 0) child.signal(SIGKILL);
    }

    ChildProcess child;
    UniqueFd pipes[2];
    OutputBuffer output[2];
    // The two pipes' and the pidfd's.
    timers::DescriptorWatch readers[3];
    std::vector<timers::ScheduledTimer> timeouts;
    std::optional<std::int32_t> status;
    ChildRun::Completion completion;
};

ChildRunner::ChildRunner(timers::EventLoop& loop) : loop_(loop) {}

ChildRunner::~ChildRunner() {
    // At quit a child ends as its time-out would end it, only sooner.
    for (auto& [id, run] : runs_) {
        run->stopWatching();
        if (!run->child.peekExit()) run->child.signal(SIGTERM);
    }
    const double killAt = timers::continuousSeconds() + killAfterTimeout;
    for (auto& [id, run] : runs_) {
        for (;;) {
            if (run->child.peekExit()) break;
            const double left = killAt - timers::continuousSeconds();
            if (left <= 0) {
                run->killGroup();
                break;
            }
            pollfd exit{run->child.pidfd(), POLLIN, 0};
            ::poll(&exit, 1, static_cast<int>(std::ceil(left * 1000.0)));
        }
        run->pipes[0].reset();
        run->pipes[1].reset();
        run->child.reap();
    }
}

void ChildRunner::start(const std::string& executable, const std::vector<std::string>& arguments,
                        std::optional<double> timeout, ChildRun::Completion completion) {
    auto stdoutPipe = makePipe();
    auto stderrPipe = makePipe();
    if (!stdoutPipe || !stderrPipe) return completion(std::nullopt);

    ChildSpec spec{.arguments = {executable},
                   .ownSession = true,
                   .nullStandardInput = true,
                   .standardOutput = stdoutPipe->write.get(),
                   .standardError = stderrPipe->write.get()};
    spec.arguments.insert(spec.arguments.end(), arguments.begin(), arguments.end());
    ::sigemptyset(&spec.signalMask);
    ::sigfillset(&spec.defaultSignals);
    std::optional<ChildProcess> child;
    try {
        child.emplace(ChildProcess::start(spec));
    } catch (const std::system_error&) {
        return completion(std::nullopt);
    }
    stdoutPipe->write.reset();
    stderrPipe->write.reset();

    const std::uint64_t id = nextID_++;
    auto& run = *runs_
                     .emplace(id, std::make_unique<Run>(std::move(*child), std::move(stdoutPipe->read),
                                                        std::move(stderrPipe->read), std::move(completion)))
                     .first->second;
    for (int stream = 0; stream < 2; ++stream)
        run.readers[stream] = timers::DescriptorWatch::readable(loop_, run.pipes[stream].get(),
                                                                [this, id, stream] { onOutput(id, stream); });
    run.readers[2] = timers::DescriptorWatch::readable(loop_, run.child.pidfd(), [this, id] { onExit(id); });
    if (timeout) {
        const double after = std::max(*timeout, 0.0);
        run.timeouts.emplace_back(loop_, after, [this, id] {
            if (Run* due = find(id); due && !due->status) due->child.signal(SIGTERM);
        });
        run.timeouts.emplace_back(loop_, after + killAfterTimeout, [this, id] {
            if (Run* due = find(id); due && !due->status) due->killGroup();
        });
        run.timeouts.emplace_back(loop_, after + giveUpAfterTimeout, [this, id] { finish(id, 9); });
    }
}

ChildRunner::Run* ChildRunner::find(std::uint64_t id) const {
    const auto found = runs_.find(id);
    return found == runs_.end() ? nullptr : found->second.get();
}

void ChildRunner::onOutput(std::uint64_t id, int stream) {
    Run* run = find(id);
    if (!run || !run->readFrom(stream)) return;
    run->readers[stream].reset();
    run->pipes[stream].reset();
    if (run->collected()) finish(id, -1);
}

void ChildRunner::onExit(std::uint64_t id) {
    Run* run = find(id);
    if (!run) return;
    // Observed without reaping, see finish().
    const auto end = run->child.peekExit();
    if (!end) return;
    run->status = end->si_status; // exit code, or the signal's number for a killed child
    run->readers[2].reset();
    if (run->collected()) return finish(id, -1);
    // A descendant that keeps a pipe open does not hold the result back for long.
    run->timeouts.emplace_back(loop_, drainAfterExit, [this, id] { finish(id, -1); });
}

void ChildRunner::finish(std::uint64_t id, std::int32_t fallback) {
    const auto found = runs_.find(id);
    if (found == runs_.end()) return;
    const std::unique_ptr<Run> run = std::move(found->second);
    runs_.erase(found);
    run->stopWatching();
    run->pipes[0].reset();
    run->pipes[1].reset();
    // Reaped only now: until here the zombie keeps the process ID and the group ID ours.
    run->child.reap();
    run->completion(ChildRun::Result{run->status.value_or(fallback), run->output[0].text(), run->output[1].text()});
}

} // namespace lumivale
