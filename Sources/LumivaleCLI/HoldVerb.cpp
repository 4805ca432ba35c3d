#include "LumivaleCLI/HoldVerb.h"

#include "LumivaleCLI/ExitCode.h"
#include "LumivaleXPC/LumivaleClientID.h"

#include <algorithm>

namespace lumivale::cli {

int runHold(const HoldInvocation& invocation, HoldEnvironment& environment) {
    const std::string clientID = LumivaleClientID::cli(environment.pid);
    const std::string reason = invocation.reason.value_or("lumivale hold " + invocation.command.front());
    auto& err = environment.err;

    if (const auto problem = environment.leases.acquire(clientID, environment.ttl, reason)) {
        err << "lumivale: cannot hold the computer awake: " << *problem << "\n";
        return failure;
    }

    std::unique_ptr<RunningCommand> command;
    try {
        command = environment.start(invocation.command);
    } catch (const StartError& error) {
        // Nothing ran, so there is nothing to put to sleep after.
        environment.leases.release(clientID, false);
        err << "lumivale: " << error.what() << "\n";
        return error.exitStatus;
    }

    double lastRenewal = environment.clock();
    bool holding = true;
    std::optional<int> status;
    while (!(status = command->waitForExit(std::max(0.0, lastRenewal + environment.renewInterval - environment.clock())))) {
        if (environment.clock() < lastRenewal + environment.renewInterval) continue;
        lastRenewal = environment.clock();
        // A renewal fails once the helper lost the lease (restart, lifetime cap): take it again.
        auto problem = environment.leases.renew(clientID, environment.ttl);
        if (problem) problem = environment.leases.acquire(clientID, environment.ttl, reason);
        if (problem && holding) {
            err << "lumivale: lost the hold on the computer (" << *problem
                << "); it may sleep; trying again while the command runs\n";
        } else if (!problem && !holding) {
            err << "lumivale: holding the computer awake again\n";
        }
        holding = !problem;
    }

    // With the lid closed the helper may now let the computer sleep, as when a session ends.
    if (const auto problem = environment.leases.release(clientID, true))
        err << "lumivale: could not give the hold back (" << *problem << "); it lapses within "
            << static_cast<int>(environment.ttl) << " s\n";
    return *status;
}

} // namespace lumivale::cli
