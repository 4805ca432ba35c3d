#include "LumivaleAppKit/HelperInstallation/ChildRun.h"

#include "Platform/ChildProcesses/ChildProcess.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/Timers/Clocks.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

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

// One run, owned by its thread from launch to reaping.
class Run {
public:
    Run(ChildProcess child, UniqueFd stdoutRead, UniqueFd stderrRead, std::optional<double> timeout,
        ChildRun::Completion completion)
        : child_(std::move(child)), completion_(std::move(completion)) {
        pipes_[0] = std::move(stdoutRead);
        pipes_[1] = std::move(stderrRead);
        if (timeout) timeoutAt_ = timers::continuousSeconds() + std::max(*timeout, 0.0);
    }

    void operator()() {
        collectUntilFinished();
        pipes_[0].reset();
        pipes_[1].reset();
        // Reap only now: until here the zombie keeps the process ID and the group ID ours.
        child_.reap();
    }

private:
    static constexpr double drainAfterExit = 1.0;
    static constexpr double killAfterTimeout = 2.0;
    static constexpr double giveUpAfterTimeout = 4.0;

    void collectUntilFinished() {
        for (;;) {
            const double now = timers::continuousSeconds();
            if (const auto fallback = dueFinish(now)) return finish(*fallback);
            escalate(now);

            pollfd fds[3];
            nfds_t count = 0;
            int streamOf[3] = {-1, -1, -1};
            for (int stream = 0; stream < 2; ++stream)
                if (pipes_[stream]) {
                    streamOf[count] = stream;
                    fds[count++] = pollfd{pipes_[stream].get(), POLLIN, 0};
                }
            const bool watchExit = !status_;
            if (watchExit) fds[count++] = pollfd{child_.pidfd(), POLLIN, 0};

            const int waited = ::poll(fds, count, millisecondsUntilNextDeadline(now));
            if (waited < 0 && errno != EINTR) return finish(-1);
            if (waited <= 0) continue;
            for (nfds_t index = 0; index < count; ++index) {
                if (fds[index].revents == 0) continue;
                if (streamOf[index] >= 0) readFrom(streamOf[index]);
                else noteExit();
            }
        }
    }

    // The fallback status when the run is due to finish now.
    std::optional<std::int32_t> dueFinish(double now) const {
        if (status_ && !pipes_[0] && !pipes_[1]) return -1;
        if (exitedAt_ && now >= *exitedAt_ + drainAfterExit) return -1;
        if (timeoutAt_ && now >= *timeoutAt_ + giveUpAfterTimeout) return 9;
        return std::nullopt;
    }

    void escalate(double now) {
        if (!timeoutAt_ || status_) return;
        if (!sentTerminate_ && now >= *timeoutAt_) {
            sentTerminate_ = true;
            child_.signal(SIGTERM);
        }
        if (!sentKill_ && now >= *timeoutAt_ + killAfterTimeout) {
            sentKill_ = true;
            // The child leads its own group (spawned so) and is not reaped yet, so the group ID is
            // still the child's; the kill reaches whatever it started.
            if (::kill(-child_.pid(), SIGKILL) != 0) child_.signal(SIGKILL);
        }
    }

    int millisecondsUntilNextDeadline(double now) const {
        double next = std::numeric_limits<double>::infinity();
        if (exitedAt_) next = std::min(next, *exitedAt_ + drainAfterExit);
        if (timeoutAt_ && !status_) {
            if (!sentTerminate_) next = std::min(next, *timeoutAt_);
            else if (!sentKill_) next = std::min(next, *timeoutAt_ + killAfterTimeout);
        }
        if (timeoutAt_) next = std::min(next, *timeoutAt_ + giveUpAfterTimeout);
        if (std::isinf(next)) return -1;
        const double milliseconds = std::ceil((next - now) * 1000.0);
        return static_cast<int>(std::clamp(milliseconds, 0.0, 3'600'000.0));
    }

    void readFrom(int stream) {
        char chunk[65536];
        const ssize_t got = ::read(pipes_[stream].get(), chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (got <= 0) {
            pipes_[stream].reset();
            return;
        }
        output_[stream].append(chunk, static_cast<std::size_t>(got));
    }

    void noteExit() {
        // Observed without reaping, see operator().
        const auto end = child_.peekExit();
        if (!end) return;
        status_ = end->si_status; // exit code, or the signal's number for a killed child
        exitedAt_ = timers::continuousSeconds();
    }

    void finish(std::int32_t fallback) {
        ChildRun::Result result{status_.value_or(fallback), output_[0].text(), output_[1].text()};
        completion_(std::move(result));
    }

    ChildProcess child_;
    UniqueFd pipes_[2];
    OutputBuffer output_[2];
    std::optional<std::int32_t> status_;
    std::optional<double> exitedAt_;
    std::optional<double> timeoutAt_;
    bool sentTerminate_ = false;
    bool sentKill_ = false;
    ChildRun::Completion completion_;
};

} // namespace

void ChildRun::start(const std::string& executable, const std::vector<std::string>& arguments,
                     std::optional<double> timeout, Completion completion) {
    auto stdoutPipe = makePipe();
    auto stderrPipe = makePipe();
    if (!stdoutPipe || !stderrPipe) return completion(std::nullopt);

    ChildSpec spec{.arguments = {executable},
                   .ownProcessGroup = true,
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

    const pid_t pid = child->pid();
    try {
        std::thread(
            Run(std::move(*child), std::move(stdoutPipe->read), std::move(stderrPipe->read), timeout, completion))
            .detach();
    } catch (const std::system_error&) {
        // No thread to watch the child: it must not run unobserved. Whatever it started goes with it.
        ::kill(-pid, SIGKILL);
        child.reset();
        completion(std::nullopt);
    }
}

} // namespace lumivale
