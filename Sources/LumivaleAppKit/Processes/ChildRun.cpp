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
#include <set>
#include <system_error>
#include <utility>
#include <vector>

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
constexpr double giveUpAfterKill = 2.0;
// In the grace the groups are looked at after 1 ms, then twice as long each time, up to 0.1 s: a
// group that ends at SIGTERM ends within a few milliseconds, and a look reads every process's stat.
constexpr double firstLook = 0.001;
constexpr double longestLook = 0.1;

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
    bool waitsForResult() const { return static_cast<bool>(completion); }
    // SIGTERM went to the group and its SIGKILL is still to come.
    bool graceRuns() const { return killDue && !groupKilled; }

    void closePipes() {
        for (auto& reader : readers) reader.reset();
        pipes[0].reset();
        pipes[1].reset();
    }

    void stopWatching() {
        closePipes();
        exitWatch.reset();
        terminate.cancel();
        kill.cancel();
        giveUp.cancel();
        drain.cancel();
    }

    // The child leads its own session and group (spawned so) and is not reaped yet, so the group
    // ID is still the child's, also after the child itself has ended: the signal reaches whatever
    // it started. The group may have gone; the child alone is signalled then.
    void signalGroup(int number) {
        if (::kill(-child.pid(), number) != 0) child.signal(number);
    }

    void beginGrace(double now, double grace) {
        signalGroup(SIGTERM);
        killDue = now + grace;
    }

    // SIGKILL to the group, also when no process of it is left that /proc shows: one it does not
    // show (another user's, under hidepid) goes with it. The unreaped leader keeps the group's ID
    // ours until then.
    void killGroup() {
        signalGroup(SIGKILL);
        groupKilled = true;
        kill.cancel();
    }

    ChildProcess child;
    UniqueFd pipes[2];
    OutputBuffer output[2];
    timers::DescriptorWatch readers[2];
    // The pidfd's: readable once the child has ended.
    timers::DescriptorWatch exitWatch;
    // The time-out: SIGTERM to the group, SIGKILL to the group when the grace is over (or once the
    // runner's looks find the group empty), the result given up 2 s after the grace. And the wait
    // for a pipe that a descendant holds after the child's exit.
    timers::ScheduledTimer terminate;
    timers::ScheduledTimer kill;
    timers::ScheduledTimer giveUp;
    timers::ScheduledTimer drain;
    std::optional<std::int32_t> status;
    // On the watch's clock, set when SIGTERM went to the group.
    std::optional<double> killDue;
    bool groupKilled = false;
    // Empty once the result has been given.
    ChildRun::Completion completion;
};

ChildRunner::ChildRunner(timers::EventLoop& loop, double grace, ChildRun::GroupWatch watch)
    : loop_(loop), grace_(grace), watch_(std::move(watch)) {
    if (!watch_.processes) watch_.processes = &system_;
    if (!watch_.pause)
        watch_.pause = [](double seconds) { ::poll(nullptr, 0, static_cast<int>(std::ceil(seconds * 1000.0))); };
}

ChildRunner::~ChildRunner() {
    look_.cancel();
    // At quit every child's group ends as at a time-out, only sooner: the grace that a time-out
    // began runs on, the others begin theirs now.
    const double now = watch_.clock();
    std::vector<Run*> inGrace;
    for (auto& [id, run] : runs_) {
        run->stopWatching();
        if (!run->killDue) run->beginGrace(now, grace_);
        if (!run->groupKilled) inGrace.push_back(run.get());
    }
    // The leader's end ends nothing: what it started may still run, and SIGTERM may not have ended
    // that. Each group is waited for only as long as a process of it is left. The first look comes
    // after the shortest pause: what SIGTERM ends takes a moment to end.
    for (double pause = firstLook; !inGrace.empty(); pause = std::min(2 * pause, longestLook)) {
        const double before = watch_.clock();
        double wait = pause;
        for (const Run* run : inGrace) wait = std::min(wait, *run->killDue - before);
        if (wait > 0) watch_.pause(wait);
        for (Run* run : dueForKill(inGrace)) {
            run->killGroup();
            std::erase(inGrace, run);
        }
    }
    for (auto& [id, run] : runs_) run->child.reap();
}

std::vector<ChildRunner::Run*> ChildRunner::dueForKill(const std::vector<Run*>& inGrace) const {
    std::set<pid_t> groups;
    const double before = watch_.clock();
    for (const Run* run : inGrace)
        if (*run->killDue > before) groups.insert(run->child.pid());
    const auto live = groups.empty() ? std::set<pid_t>() : watch_.processes->groupsWithLiveMembers(groups);
    const double after = groups.empty() ? before : watch_.clock();
    std::vector<Run*> due;
    for (Run* run : inGrace)
        if (*run->killDue <= after || !live.contains(run->child.pid())) due.push_back(run);
    return due;
}

std::size_t ChildRunner::running() const {
    return static_cast<std::size_t>(
        std::count_if(runs_.begin(), runs_.end(), [](const auto& entry) { return entry.second->waitsForResult(); }));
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
    run.exitWatch = timers::DescriptorWatch::readable(loop_, run.child.pidfd(), [this, id] { onExit(id); });
    if (timeout)
        run.terminate = timers::ScheduledTimer(loop_, std::max(*timeout, 0.0), [this, id] { terminateGroup(id); });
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
    // Observed without reaping, see release().
    const auto end = run->child.peekExit();
    if (!end) return;
    run->exitWatch.reset(); // the pidfd stays readable
    if (!run->waitsForResult()) return release(id);
    run->status = end->si_status; // exit code, or the signal's number for a killed child
    if (run->collected()) return finish(id, -1);
    // A descendant that keeps a pipe open does not hold the result back for long.
    run->drain = timers::ScheduledTimer(loop_, drainAfterExit, [this, id] { finish(id, -1); });
}

void ChildRunner::terminateGroup(std::uint64_t id) {
    Run* run = find(id);
    if (!run || !run->waitsForResult()) return;
    run->beginGrace(watch_.clock(), grace_);
    run->kill = timers::ScheduledTimer(loop_, grace_, [this, id] { killGroup(id); });
    run->giveUp = timers::ScheduledTimer(loop_, grace_ + giveUpAfterKill, [this, id] { finish(id, 9); });
    // A group that ends at SIGTERM ends within milliseconds: the looks start over from the shortest
    // pause, for the groups already in their grace too.
    watchGroups(firstLook);
}

void ChildRunner::watchGroups(double pause) {
    look_ = timers::ScheduledTimer(loop_, pause, [this, pause] {
        std::vector<std::uint64_t> ids;
        std::vector<Run*> inGrace;
        for (const auto& [id, run] : runs_)
            if (run->graceRuns()) {
                ids.push_back(id);
                inGrace.push_back(run.get());
            }
        const auto due = dueForKill(inGrace);
        // killGroup may reap a run and so end it: the runs are named by their IDs from here on.
        std::vector<std::uint64_t> killed;
        for (std::size_t i = 0; i < inGrace.size(); ++i)
            if (std::find(due.begin(), due.end(), inGrace[i]) != due.end()) killed.push_back(ids[i]);
        const bool groupsLeft = killed.size() < ids.size();
        for (const std::uint64_t id : killed) killGroup(id);
        if (groupsLeft) watchGroups(std::min(2 * pause, longestLook));
    });
}

void ChildRunner::killGroup(std::uint64_t id) {
    Run* run = find(id);
    if (!run || run->groupKilled) return;
    run->killGroup();
    release(id);
}

void ChildRunner::finish(std::uint64_t id, std::int32_t fallback) {
    Run* run = find(id);
    if (!run || !run->waitsForResult()) return;
    const auto completion = std::exchange(run->completion, nullptr);
    ChildRun::Result result{run->status.value_or(fallback), run->output[0].text(), run->output[1].text(),
                            run->killDue.has_value()};
    run->closePipes();
    run->giveUp.cancel();
    run->drain.cancel();
    // A group in its grace keeps its child unreaped until the kill (killGroup releases it then).
    release(id);
    completion(std::move(result));
}

void ChildRunner::release(std::uint64_t id) {
    Run* run = find(id);
    if (!run || run->waitsForResult() || run->graceRuns()) return;
    if (!run->child.peekExit()) {
        // Killed and not ended yet (a process in an uninterruptible wait): reaped when it ends.
        if (!run->exitWatch.isWatching())
            run->exitWatch = timers::DescriptorWatch::readable(loop_, run->child.pidfd(), [this, id] { onExit(id); });
        return;
    }
    // Reaped only now: until here the zombie keeps the process ID and the group ID ours.
    run->child.reap();
    runs_.erase(id);
}

} // namespace lumivale
