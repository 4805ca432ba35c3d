#include "LumivaleCLI/HoldVerb.h"

#include "LumivaleCLI/ExitCode.h"
#include "LumivaleXPC/LumivaleClientID.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace lumivale::cli {

namespace {

void reportUnreleased(std::ostream& err, const std::string& problem, double ttl) {
    err << "lumivale: could not give the hold back (" << problem << "); it lapses within " << static_cast<int>(ttl)
        << " s\n";
}

} // namespace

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
        const auto problem = environment.leases.release(clientID, false);
        err << "lumivale: " << error.what() << "\n";
        if (problem) reportUnreleased(err, *problem, environment.ttl);
        return error.exitStatus;
    }

    // The connection watch ends before the command goes, so the watch never touches a gone command.
    const auto lost = std::make_shared<std::atomic<bool>>(false);
    environment.leases.watchConnection([lost, target = command.get()] {
        lost->store(true);
        target->interruptWait();
    });
    struct StopWatching {
        LeaseService& leases;
        ~StopWatching() { leases.watchConnection({}); }
    } stopWatching{environment.leases};

    double nextAttempt = environment.clock() + environment.renewInterval;
    double retryDelay = environment.firstRetryDelay;
    auto backOff = [&] {
        nextAttempt = environment.clock() + retryDelay;
        retryDelay = std::min(retryDelay * 2, environment.maximumRetryDelay);
    };
    bool holding = true;
    // The next attempt takes the lease anew: a new connection may be to a restarted helper that
    // knows no lease.
    bool reacquire = false;
    double heldSince = environment.clock();
    std::optional<int> status;
    while (!(status = command->waitForExit(std::max(0.0, nextAttempt - environment.clock())))) {
        // While the hold is lost, attempts already follow the retry pauses; a failed attempt's own
        // connection loss must not turn them into a busy loop.
        if (lost->exchange(false) && holding) {
            reacquire = true;
            if (environment.clock() - heldSince >= environment.stableHoldAge) {
                retryDelay = environment.firstRetryDelay;
                nextAttempt = environment.clock();
            } else {
                backOff(); // the connection ended right after the lease was taken: a failed attempt
            }
        }
        if (environment.clock() < nextAttempt) continue;
        // An attempt after a lost connection, or one whose own connection failed, found the helper
        // gone (an upgrade, a restart, a crash), not refusing: a helper that goes away hands its
        // block over to the next one, so the computer sleeps only if no helper comes back.
        bool helperAway = reacquire;
        std::optional<std::string> problem;
        bool acquired = false;
        if (holding && !reacquire) {
            // A renewal fails once the helper lost the lease (lifetime cap): take it again.
            problem = environment.leases.renew(clientID, environment.ttl);
            if (!problem) retryDelay = environment.firstRetryDelay; // the hold lasted a renewal
            else acquired = !(problem = environment.leases.acquire(clientID, environment.ttl, reason));
        } else {
            acquired = !(problem = environment.leases.acquire(clientID, environment.ttl, reason));
        }
        reacquire = false;
        helperAway = helperAway || lost->load();
        if (problem && holding && helperAway) {
            err << "lumivale: the helper went away (" << *problem
                << "); reconnecting while the command runs; the computer may sleep if the helper does not come "
                   "back\n";
        } else if (problem && holding) {
            err << "lumivale: lost the hold on the computer (" << *problem
                << "); it may sleep; trying again while the command runs\n";
        } else if (!problem && !holding) {
            err << "lumivale: holding the computer awake again\n";
        }
        holding = !problem;
        if (acquired) heldSince = environment.clock();
        if (holding) nextAttempt = environment.clock() + environment.renewInterval;
        else backOff();
    }

    // With the lid closed the helper may now let the computer sleep, as when a session ends.
    if (const auto problem = environment.leases.release(clientID, true))
        reportUnreleased(err, *problem, environment.ttl);
    return *status;
}

} // namespace lumivale::cli
