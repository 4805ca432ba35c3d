// The live command of `lumivale hold`: a child process found on PATH, with this process's usual
// signal handling restored for it. While it runs, the tool blocks the terminating signals: one
// typed at the terminal reaches the child anyway (it shares the process group), and one sent to the
// tool alone is passed on to the child, so the tool always outlives the child and releases its lease.
#pragma once

#include "LumivaleCLI/HoldVerb.h"
#include "Platform/ChildProcesses/ChildProcess.h"
#include "Platform/FileDescriptor/UniqueFd.h"

#include <signal.h>
#include <sys/types.h>

namespace lumivale::cli {

// The signals the tool keeps from itself while it holds: every thread must block them, so a
// process that starts threads (the helper client) calls this before it does.
void blockHoldSignals();

class ChildCommand final : public RunningCommand {
public:
    // Throws StartError.
    explicit ChildCommand(const std::vector<std::string>& command);
    ~ChildCommand() override; // a child still running is killed and collected (by ChildProcess)
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;

    std::optional<int> waitForExit(double seconds) override;
    void interruptWait() override;

private:
    std::optional<int> collect();

    sigset_t previousMask_{}; // restored last, once the child is collected
    UniqueFd signals_;        // signalfd for SIGCHLD and the forwarded signals
    UniqueFd wake_;           // eventfd that interruptWait sets
    std::optional<ChildProcess> child_;
    bool exited_ = false;
};

} // namespace lumivale::cli
