// `lumivale hold <command>`: the tool holds its own lease at the helper, as "cli." and its process
// ID, while the command runs, renews it on the lease timing, and releases it when the command ends.
// A lost helper connection (a restarted helper knows no lease; the block it carries over from the
// one before stands in for its clients only for a while) makes the tool take the lease again at once,
// then after short, growing pauses while the helper cannot be reached. A connection that ends soon
// after the lease was taken counts as a failed attempt, so a helper that drops every connection is
// not hammered. The lease and the command
// are behind two small interfaces so that these rules run in tests on an injected clock.
#pragma once

#include "LumivaleCLI/Invocation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivale::cli {

// The helper's lease operations; each gives the failure's message, or nothing on success.
class LeaseService {
public:
    virtual ~LeaseService() = default;
    [[nodiscard]] virtual std::optional<std::string> acquire(const std::string& clientID, double ttl,
                                                             const std::string& reason) = 0;
    [[nodiscard]] virtual std::optional<std::string> renew(const std::string& clientID, double ttl) = 0;
    [[nodiscard]] virtual std::optional<std::string> release(const std::string& clientID,
                                                             bool forceSleepIfLidClosed) = 0;
    // From now on `lost` runs, on any thread, each time the connection to the helper is lost; an
    // empty function stops that, and once this returns the previous function no longer runs.
    virtual void watchConnection(std::function<void()> lost) = 0;
};

// The command being held for.
class RunningCommand {
public:
    virtual ~RunningCommand() = default;
    // Waits at most `seconds`; the command's exit status once it has ended (128 plus the signal
    // number when a signal ended it), or nothing when it still runs.
    virtual std::optional<int> waitForExit(double seconds) = 0;
    // Makes the waitForExit in progress, or else the next one, return at once. Any thread.
    virtual void interruptWait() = 0;
};

// A command that could not be started; `exitStatus` follows the shell: 127 not found, 126 not runnable.
class StartError : public std::runtime_error {
public:
    StartError(const std::string& message, int status) : std::runtime_error(message), exitStatus(status) {}
    int exitStatus;
};

struct HoldEnvironment {
    LeaseService& leases;
    // Starts the command; throws StartError.
    std::function<std::unique_ptr<RunningCommand>(const std::vector<std::string>& command)> start;
    std::function<double()> clock; // monotonic seconds
    std::int32_t pid;              // this process, which names the lease
    std::ostream& err;
    double ttl;
    double renewInterval;
    // The pauses between attempts to take the lease again while that fails: the first, doubled
    // after each failure up to the last.
    double firstRetryDelay = 0.5;
    double maximumRetryDelay = 2;
    // A hold that lasted this long was a working one: the next lost connection is taken up at once
    // and the pauses start from the first again. One lost sooner waits for the pause.
    double stableHoldAge = 5;
};

// The command's exit status; 1 when no lease could be had (the command then does not run).
int runHold(const HoldInvocation& invocation, HoldEnvironment& environment);

} // namespace lumivale::cli
