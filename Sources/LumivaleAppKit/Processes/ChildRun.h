// Runs external programs as child processes, collects what each writes to standard output and
// standard error, and reports how it ended, with an optional time-out after which the child is asked
// to terminate and then killed. The only way the application starts other programs.
//
// The child gets /dev/null as standard input, default signal dispositions and an empty signal mask
// (the application blocks its termination signals), and its own session (so its own process group,
// and no controlling terminal even when the application was started from a terminal). Signals are aimed
// through a pidfd, and the child is reaped only after the run has finished, so neither its process
// ID nor its process group can have been reused by an unrelated process when a signal is sent.
#pragma once

#include "Platform/Timers/EventLoop.h"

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
        bool operator==(const Result&) const = default;
    };
    enum class Stream { standardOutput, standardError };

    // A runaway child must not exhaust the application's memory: of each stream the first
    // `keptHeadBytes` and the last `keptTailBytes` are kept, with one line in between saying how
    // many bytes were left out.
    static constexpr std::size_t keptHeadBytes = 64 * 1024;
    static constexpr std::size_t keptTailBytes = 1024 * 1024;

    using Completion = std::function<void(std::optional<Result>)>;
};

// The owner of the application's children: each child's pidfd and output pipes are watched on the
// owner's event loop, its time-out timed there too, and no thread of its own watches them.
class ChildRunner {
public:
    // `loop` outlives the runner.
    explicit ChildRunner(timers::EventLoop& loop);
    // Ends every child still running as its time-out would: SIGTERM, and SIGKILL to its process
    // group when it has not ended 2 s later, waiting here; then reaps it. Their completions are not
    // called: whoever was to hear of them is going too.
    ~ChildRunner();
    ChildRunner(const ChildRunner&) = delete;
    ChildRunner& operator=(const ChildRunner&) = delete;

    // Starts `executable` (an absolute path) with `arguments` (not including the program name), on
    // the loop's thread. `completion` is called exactly once on the loop's thread: with nothing when
    // the program cannot be started (at once), otherwise with the result when the child has exited
    // and both pipes reached their end, 1 s after the exit when a descendant keeps a pipe open, or
    // 4 s after the time-out (SIGTERM at the time-out, SIGKILL to the process group 2 s later).
    void start(const std::string& executable, const std::vector<std::string>& arguments, std::optional<double> timeout,
               ChildRun::Completion completion);

    // Children started and not yet finished.
    std::size_t running() const { return runs_.size(); }

    class Run;

private:
    Run* find(std::uint64_t id) const;
    void onOutput(std::uint64_t id, int stream);
    void onExit(std::uint64_t id);
    void finish(std::uint64_t id, std::int32_t fallback);

    timers::EventLoop& loop_;
    std::map<std::uint64_t, std::unique_ptr<Run>> runs_;
    std::uint64_t nextID_ = 1;
};

} // namespace lumivale
