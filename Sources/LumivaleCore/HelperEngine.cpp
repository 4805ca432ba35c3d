#include "LumivaleCore/HelperEngine.h"

#include "LumivaleCore/ClamshellMode.h"

#include <algorithm>
#include <tuple>

namespace lumivale {

namespace {

// An emergency sleep goes ahead unless the lid is known open; any other needs it known closed.
bool lidAllowsForcedSleep(const PowerSnapshot& power, bool emergency) {
    return emergency ? power.lidClosed.value_or(true) : power.lidClosed.value_or(false);
}

bool containsForceSleep(const std::vector<HelperAction>& actions) {
    return std::any_of(actions.begin(), actions.end(),
                       [](HelperAction action) { return action.kind() == HelperAction::Kind::forceSleep; });
}

void append(std::vector<HelperAction>& actions, const std::vector<HelperAction>& more) {
    actions.insert(actions.end(), more.begin(), more.end());
}

} // namespace

void HelperEngine::armRetries(bool emergency, bool externalDisplay, MonotonicInstant now) {
    const std::int64_t retries = policy_.forceSleepMaxAttempts - 1;
    if (retries > 0)
        pendingSleep_ = PendingSleep{retries, now + policy_.forceSleepRetryInterval, emergency, externalDisplay, now};
    else pendingSleep_.reset();
}

std::vector<HelperAction> HelperEngine::settle(const PowerSnapshot& power, MonotonicInstant now, bool emergency,
                                               bool leasesExpired) {
    // A setting reported on (which includes one the adapter could not read) runs no hold actions,
    // so an acquire is only as safe as that reading: the power layer must read the setting from
    // the lock it really holds, so that "unreadable" does not arise.
    if (isHolding(now)) {
        pendingSleep_.reset();
        return power.sleepDisabled ? std::vector<HelperAction>{} : HelperAction::holdSequence();
    }
    const bool mayForceSleep = !isGoingDown(now) && lidAllowsForcedSleep(power, emergency);
    if (power.sleepDisabled) {
        if (!mayForceSleep) return HelperAction::clearSequence();
        armRetries(emergency, false, now);
        return HelperAction::clearAndSleepSequence();
    }
    if ((leasesExpired || emergency) && mayForceSleep) {
        armRetries(emergency, false, now);
        return HelperAction::sleepSequence();
    }
    return {};
}

std::optional<HelperEngine::DueRetry> HelperEngine::retryIfDue(const PowerSnapshot& power, MonotonicInstant now) {
    if (!pendingSleep_) return std::nullopt;
    const PendingSleep pending = *pendingSleep_;
    if (isHolding(now) || now - pending.since > policy_.pendingSleepMaxAge || isGoingDown(now) ||
        !confirmsForceSleep(power, pending.emergency, pending.externalDisplay, now)) {
        pendingSleep_.reset();
        return std::nullopt;
    }
    if (pending.nextAt > now) return std::nullopt;
    const std::int64_t left = pending.attemptsLeft - 1;
    if (left > 0)
        pendingSleep_ = PendingSleep{left, now + policy_.forceSleepRetryInterval, pending.emergency,
                                     pending.externalDisplay, pending.since};
    else pendingSleep_.reset();
    return DueRetry{pending.emergency, pending.externalDisplay};
}

bool HelperEngine::confirmsForceSleep(const PowerSnapshot& power, bool emergency, bool externalDisplayConnected,
                                      MonotonicInstant now) const {
    if (isGoingDown(now)) return false;
    if (emergency) return lidAllowsForcedSleep(power, true);
    return lidAllowsForcedSleep(power, false) && !ClamshellMode::keepsMacAwake(power, externalDisplayConnected);
}

HelperDecision HelperEngine::start(const PowerSnapshot& power, MonotonicInstant now,
                                   const std::optional<std::vector<CarriedLease>>& carried) {
    leases_ = LeaseBook(leases_.limits());
    pendingSleep_.reset();
    carried_.clear();
    // The previous process's clients come back here within their time-to-live; until then the
    // setting they held stays on, so that a restart never opens a moment to sleep past their holds.
    // No lease could have outlived the longest time-to-live, whatever the hand-over claims.
    if (carried && power.sleepDisabled) {
        const MonotonicInstant latest = now + leases_.limits().maxTTL;
        for (const CarriedLease& lease : *carried) {
            const MonotonicInstant until = std::min(lease.until, latest);
            if (until <= now) continue;
            const auto same = std::find_if(carried_.begin(), carried_.end(), [&](const CarriedLease& other) {
                return other.clientID == lease.clientID && other.owner == lease.owner;
            });
            if (same == carried_.end()) carried_.push_back(CarriedLease{lease.clientID, lease.owner, until});
            else same->until = std::max(same->until, until);
        }
        std::sort(carried_.begin(), carried_.end(), [](const CarriedLease& a, const CarriedLease& b) {
            return std::tie(a.clientID, a.owner) < std::tie(b.clientID, b.owner);
        });
        if (!carried_.empty()) return HelperDecision{};
    }
    // A setting left on with the lid closed means the machine was held awake when the helper went
    // away; it sleeps after the grace unless a client comes back first.
    if (power.sleepDisabled && power.lidClosed == true && !isGoingDown(now))
        pendingSleep_ = PendingSleep{policy_.forceSleepMaxAttempts, now + policy_.restartGrace, false, false, now};
    return HelperDecision{.actions = HelperAction::clearSequence()};
}

HelperDecision HelperEngine::acquire(std::string_view clientID, std::int32_t owner, double ttl, std::string_view reason,
                                     const PowerSnapshot& power, MonotonicInstant now, std::uint32_t user) {
    if (policy_.isEmergency(power)) throw HelperEngineError(HelperEngineError::emergencyFloor);
    if (policy_.isThermalEmergency(power)) throw HelperEngineError(HelperEngineError::thermalEmergency);
    try {
        leases_.acquire(clientID, owner, ttl, reason, now, user);
    } catch (const LeaseError& error) {
        throw HelperEngineError(error);
    }
    // The lease it held before the restart is this one now.
    dropCarried(clientID, owner);
    return HelperDecision{.actions = settle(power, now, false, false)};
}

HelperDecision HelperEngine::renew(std::string_view clientID, std::int32_t owner, double ttl,
                                   const PowerSnapshot& power, MonotonicInstant now) {
    try {
        leases_.renew(clientID, owner, ttl, now);
    } catch (const LeaseError& error) {
        throw HelperEngineError(error);
    }
    return HelperDecision{.actions = settle(power, now, false, false)};
}

HelperDecision HelperEngine::release(std::string_view clientID, std::int32_t owner, bool forceSleepIfLidClosed,
                                     bool externalDisplayConnected, const PowerSnapshot& power, MonotonicInstant now) {
    const bool heldBefore = isHolding(now);
    leases_.release(clientID, owner);
    HelperDecision decision;
    decision.carriedHoldEnded = dropCarried(clientID, owner);
    const bool holdingNow = isHolding(now);
    const bool lidKnownClosed = power.lidClosed == true;

    bool forced = false;
    if (holdingNow) {
        pendingSleep_.reset();
        if (!power.sleepDisabled) decision.actions = HelperAction::holdSequence();
    } else if (power.sleepDisabled) {
        forced = forceSleepIfLidClosed && !isGoingDown(now) && lidKnownClosed;
        decision.actions = forced ? HelperAction::clearAndSleepSequence() : HelperAction::clearSequence();
    } else {
        // With the setting already off, only the release that ended the last live lease sleeps.
        const bool endedLastLease = heldBefore;
        forced = forceSleepIfLidClosed && endedLastLease && !isGoingDown(now) &&
                 !ClamshellMode::keepsMacAwake(power, externalDisplayConnected) && lidKnownClosed;
        if (forced) decision.actions = HelperAction::sleepSequence();
    }
    if (forced) {
        armRetries(false, externalDisplayConnected, now);
        decision.sleepExternalDisplay = externalDisplayConnected;
    }
    return decision;
}

HelperDecision HelperEngine::tick(const PowerSnapshot& power, MonotonicInstant now) {
    HelperDecision decision;
    decision.expired = leases_.expire(now);
    if (!carried_.empty()) {
        std::erase_if(carried_, [now](const CarriedLease& lease) { return lease.until <= now; });
        decision.carriedHoldEnded = carried_.empty();
    }
    // Without a live lease an emergency is not reported and does not widen the lid condition.
    if (isHolding(now)) {
        decision.emergencyCause = policy_.emergencyCause(power);
        if (decision.emergencyCause) {
            decision.emergencyReleased = leases_.releaseAll();
            // Also where the carried hold ran out on this very tick.
            decision.carriedHoldEnded = decision.carriedHoldEnded || !carried_.empty();
            carried_.clear();
        }
    }
    const bool emergency = decision.isEmergency();
    // A carried hold that ran out ends like the leases it stood for.
    decision.actions = settle(power, now, emergency, !decision.expired.empty() || decision.carriedHoldEnded);
    if (containsForceSleep(decision.actions)) {
        decision.sleepIsEmergency = emergency;
    } else if (const auto due = retryIfDue(power, now)) {
        append(decision.actions, HelperAction::sleepSequence());
        decision.sleepIsEmergency = due->emergency;
        decision.sleepExternalDisplay = due->externalDisplay;
    }
    return decision;
}

HelperDecision HelperEngine::sleepNow(const PowerSnapshot& power, MonotonicInstant) {
    leases_.releaseAll();
    pendingSleep_.reset();
    carried_.clear();
    return HelperDecision{
        .actions = power.sleepDisabled ? HelperAction::clearAndSleepSequence() : HelperAction::sleepSequence(),
        .sleepIsEmergency = true,
    };
}

void HelperEngine::systemDidWake(MonotonicInstant) { pendingSleep_.reset(); }

void HelperEngine::systemWillGoDown(MonotonicInstant now) {
    goingDownUntil_ = now + policy_.goingDownSuppression;
    pendingSleep_.reset();
}

void HelperEngine::systemGoingDownCancelled() { goingDownUntil_.reset(); }

void HelperEngine::setEmergencyFloor(std::int64_t percent) { policy_.setEmergencyFloor(percent); }

std::optional<MonotonicInstant> HelperEngine::nextDeadline() const {
    std::optional<MonotonicInstant> deadline = leases_.nextExpiry();
    if (pendingSleep_ && (!deadline || pendingSleep_->nextAt < *deadline)) deadline = pendingSleep_->nextAt;
    for (const CarriedLease& lease : carried_)
        if (!deadline || lease.until < *deadline) deadline = lease.until;
    return deadline;
}

bool HelperEngine::isHolding(MonotonicInstant now) const {
    return leases_.isHolding(now) || std::any_of(carried_.begin(), carried_.end(),
                                                 [now](const CarriedLease& lease) { return now < lease.until; });
}

std::optional<MonotonicInstant> HelperEngine::holdsUntil(MonotonicInstant now) const {
    std::optional<MonotonicInstant> until;
    for (const CarriedLease& lease : handOver(now))
        if (!until || *until < lease.until) until = lease.until;
    return until;
}

std::vector<CarriedLease> HelperEngine::handOver(MonotonicInstant now) const { return handedOver(now, 0); }

std::vector<CarriedLease> HelperEngine::handOverRecord(MonotonicInstant now) const {
    // A lease of 90 s renewed every 30 s, as the application keeps it, passes its record every 120 s.
    return handedOver(now, leases_.limits().maxTTL / 2);
}

std::vector<CarriedLease> HelperEngine::handedOver(MonotonicInstant now, double headroom) const {
    const MonotonicInstant latest = now + leases_.limits().maxTTL;
    std::vector<CarriedLease> leases;
    for (const Lease& lease : leases_.leases())
        if (lease.isLive(now))
            leases.push_back(CarriedLease{lease.clientID, lease.owner, std::min(lease.expiresAt + headroom, latest)});
    for (const CarriedLease& lease : carried_)
        if (now < lease.until)
            leases.push_back(CarriedLease{lease.clientID, lease.owner, std::min(lease.until, latest)});
    return leases;
}

bool HelperEngine::dropCarried(std::string_view clientID, std::int32_t owner) {
    const auto dropped = std::erase_if(
        carried_, [&](const CarriedLease& lease) { return lease.clientID == clientID && lease.owner == owner; });
    return dropped > 0 && carried_.empty();
}

} // namespace lumivale
