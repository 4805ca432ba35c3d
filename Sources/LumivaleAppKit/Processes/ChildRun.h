// Runs external programs as child processes, collects what each writes to standard output and
// standard error, and reports how it ended, with an optional time-out after which the child's
// process group is asked to terminate and then killed. The only way the application starts other
// programs.
//
// The child gets /dev/null as standard input, default signal dispositions and an empty signal mask
// (the application blocks its termination signals), and its own session (so its own process group,
// and no controlling terminal even when the application was started from a terminal). A child is
// stopped as a group, as the service manager stops a unit's control group: SIGTERM to the group,
// SIGKILL to the group when the grace is over, whether or not the child itself has ended by then
// (what it started in the background may still run), and only then is the child reaped. The grace
// ends early once no process of the group is left: every look at the groups in their grace is one
// pass over the system's processes for all of them. Until the child is reaped its zombie keeps its
// process ID and its group ID from being reused, so no signal can reach an unrelated process.
#pragma once

#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/ProcessInspection/ProcessGroupInspector.h"
#include "Platform/Timers/Clocks.h"
#include "Platform/Timers/EventLoop.h"
#include "Platform/Timers/ScheduledTimer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {

struct ChildRun {
    struct Result {
        // Exit code, or the number of the signal that ended the child; when no end was observed,
        // the fallback of the path that finished the run (-1, or 9 after a kill).
        std::int32_t status = -1;
        std::string stdout; // decoded as UTF-8, ill-formed sequences as U+FFFD
        std::string stderr;
        // The time-out came before the result: the child may have ended by itself after it, but
        // its group was asked to terminate, so what it reported may be cut short.
        bool timedOut = false;
        bool operator==(const Result&) const = default;
    };
    enum class Stream { standardOutput, standardError };

    // A runaway child must not exhaust the application's memory: of each stream the first
    // `keptHeadBytes` and the last `keptTailBytes` are kept, with one line in between saying how
    // many bytes were left out.
    static constexpr std::size_t keptHeadBytes = 64 * 1024;
    static constexpr std::size_t keptTailBytes = 1024 * 1024;

    using Completion = std::function<void(std::optional<Result>)>;

    // What the runner looks at while groups have their grace, and how a quit waits between two
    // looks: the running system by default. A test gives its own to count the passes, or to run the
    // grace on a clock of its own.
    struct GroupWatch {
        // Outlives the runner; the processes in /proc when absent.
        const process::ProcessGroupInspector* processes = nullptr;
        // Seconds on the continuous clock, which the loop's timers follow too.
        std::function<double()> clock = timers::continuousSeconds;
        // Blocks the quitting thread for that many seconds; poll(2) when empty.
        std::function<void(double)> pause;
    };
};

// The owner of the application's children: each child's pidfd and output pipes are watched on the
// owner's event loop, its time-out timed there too, and no thread of its own watches them.
class ChildRunner {
public:
    // How long a group has between SIGTERM and SIGKILL.
    static constexpr double defaultGrace = 2.0;

    // `loop` outlives the runner.
    explicit ChildRunner(timers::EventLoop& loop, double grace = defaultGrace, ChildRun::GroupWatch watch = {});
    // Ends every child not yet reaped as its time-out would: SIGTERM to its process group, SIGKILL
    // to the group once the grace is over (the one its time-out began, or one that begins now),
    // waiting here, but only as long as a process of the group is left; then reaps it. Their
    // completions are not called: whoever was to hear of them is going too.
    ~ChildRunner();
    ChildRunner(const ChildRunner&) = delete;
    ChildRunner& operator=(const ChildRunner&) = delete;

    // Starts `executable` (an absolute path) with `arguments` (not including the program name), on
    // the loop's thread. `completion` is called exactly once on the loop's thread: with nothing when
    // the program cannot be started (at once), otherwise with the result when the child has exited
    // and both pipes reached their end, 1 s after the exit when a descendant keeps a pipe open, or
    // the grace and 2 s more after the time-out. At the time-out SIGTERM goes to the child's process
    // group and SIGKILL to the group when the grace is over, also when the result has been given by
    // then, unless no process of the group is left before.
    void start(const std::string& executable, const std::vector<std::string>& arguments, std::optional<double> timeout,
               ChildRun::Completion completion);

    // Children started whose result has not been given yet.
    std::size_t running() const;
    // Children not reaped yet: those running, and those whose result was given while their group
    // still has its kill to come, or whose end after the kill has not been seen yet.
    std::size_t unreaped() const { return runs_.size(); }

    class Run;

private:
    Run* find(std::uint64_t id) const;
    void onOutput(std::uint64_t id, int stream);
    void onExit(std::uint64_t id);
    void terminateGroup(std::uint64_t id);
    void killGroup(std::uint64_t id);
    // Looks at every group in its grace after `pause`, and again after a longer pause each time
    // while one is left; kills each group once it is empty.
    void watchGroups(double pause);
    // One look at the groups of `inGrace`, with one pass over the processes for all of them: the
    // runs whose group is to be killed now, because no process of it is left or its grace is over.
    // The grace is held against the clock read after the pass, so a slow pass does not lengthen it.
    std::vector<Run*> dueForKill(const std::vector<Run*>& inGrace) const;
    void finish(std::uint64_t id, std::int32_t fallback);
    // After the result: reaps the child once it has ended and its group has had its kill.
    void release(std::uint64_t id);

    timers::EventLoop& loop_;
    double grace_;
    process::ProcFSInspector system_;
    ChildRun::GroupWatch watch_;
    std::map<std::uint64_t, std::unique_ptr<Run>> runs_;
    std::uint64_t nextID_ = 1;
    timers::ScheduledTimer look_;
};

} // namespace lumivale
