#include "LumivaleController/LeaseKeeper.h"

#include "LumivaleController/Async/HelperOutcome.h"

#include <algorithm>
#include <array>

namespace lumivale {

LeaseKeeper::LeaseKeeper(HelperGateway& gateway, HelperHealth& health, std::function<void()> holdingChanged)
    : gateway_(gateway), health_(health), holdingChanged_(std::move(holdingChanged)) {}

async::Task<std::optional<LeaseKeeper::Loss>> LeaseKeeper::keep(Date now, Reason reason) {
    // A clock that went back: renew at once.
    if (lastRenewAt_ && *lastRenewAt_ > now) lastRenewAt_ = now - renewInterval;
    if (!holding_) co_return co_await acquire(now, reason());
    if (lastRenewAt_ && now - *lastRenewAt_ < renewInterval) co_return std::nullopt;
    co_return co_await renew(now, std::move(reason));
}

async::Task<std::optional<LeaseKeeper::Loss>> LeaseKeeper::acquire(Date now, std::string reason) {
    if (stoppedForQuit_) {
        // The quit's release has happened or is queued; no new lease after it.
        setHolding(false);
        lastRenewAt_.reset();
        co_return std::nullopt;
    }
    auto outcome = co_await async::helperOutcome(gateway_.acquireLease(std::move(reason)));
    if (outcome.ok()) {
        setHolding(true);
        lastRenewAt_ = now;
        lastSuccessAt_ = now;
        co_return std::nullopt;
    }
    const HelperError error = outcome.error();
    setHolding(false);
    lastRenewAt_.reset();
    if (isBriefOutage(error, now)) co_return std::nullopt; // the next evaluation tries again
    lastSuccessAt_.reset();
    health_.noteFailure(error);
    if (error.code() != HelperErrorCode::versionMismatch && error.code() != HelperErrorCode::connectionFailed &&
        error.code() != HelperErrorCode::clientRefused) {
        // Best effort: the helper may have recorded the lease before it failed. Its outcome is
        // ignored: the failure that matters is the acquire's, reported below.
        [[maybe_unused]] const auto bestEffort = co_await async::helperOutcome(gateway_.releaseLease(false));
    }
    co_return Loss{error};
}

async::Task<std::optional<LeaseKeeper::Loss>> LeaseKeeper::renew(Date now, Reason reason) {
    auto outcome = co_await async::helperOutcome(gateway_.renewLease());
    if (outcome.ok()) {
        lastRenewAt_ = now;
        lastSuccessAt_ = now;
        co_return std::nullopt;
    }
    const HelperError error = outcome.error();
    if (error.code() == HelperErrorCode::leaseUnknown) {
        setHolding(false);
        co_return co_await acquire(now, reason());
    }
    const double age = lastRenewAt_ ? now - *lastRenewAt_ : 0;
    if (age < renewGiveUpAge) co_return std::nullopt; // the lease still runs at the helper; try again next time
    health_.noteFailure(error);
    setHolding(false);
    lastRenewAt_.reset();
    lastSuccessAt_.reset();
    co_return Loss{}; // the helper lets the lease expire
}

bool LeaseKeeper::isBriefOutage(const HelperError& error, Date now) {
    // A helper that restarts (a package upgrade) cannot be reached for a moment and then knows no
    // lease. While the lease was held until recently, failing to take it again is tolerated like a
    // failed renewal, so the restart does not end the session.
    if (error.code() != HelperErrorCode::connectionFailed && error.code() != HelperErrorCode::timeout) return false;
    if (!lastSuccessAt_) return false;
    if (*lastSuccessAt_ > now) lastSuccessAt_ = now; // the clock went back
    return now - *lastSuccessAt_ < renewGiveUpAge;
}

async::Task<std::optional<HelperError>> LeaseKeeper::release(bool forceSleepIfLidClosed) {
    if (!holding_) co_return std::nullopt;
    auto outcome = co_await async::helperOutcome(gateway_.releaseLease(forceSleepIfLidClosed));
    std::optional<HelperError> failure;
    if (!outcome.ok()) {
        failure = outcome.error();
        health_.noteFailure(*failure);
    }
    setHolding(false);
    lastRenewAt_.reset();
    lastSuccessAt_.reset();
    co_return failure;
}

bool LeaseKeeper::connectionLost() {
    if (!holding_) return false;
    setHolding(false);
    lastRenewAt_.reset();
    return true;
}

void LeaseKeeper::setHolding(bool holding) {
    if (holding == holding_) return;
    holding_ = holding;
    if (holdingChanged_) holdingChanged_();
}

namespace {

enum class LeaseFailureEnd { error, helperLost, batteryFloor };

struct LeaseFailureRule {
    HelperErrorCode code;
    LeaseFailureEnd end;
};

constexpr std::array<LeaseFailureRule, 11> leaseFailureRules{{
    {HelperErrorCode::notPrivileged, LeaseFailureEnd::error},
    {HelperErrorCode::verifyFailed, LeaseFailureEnd::error},
    {HelperErrorCode::invalidArgument, LeaseFailureEnd::error},
    {HelperErrorCode::tooManyClients, LeaseFailureEnd::error},
    {HelperErrorCode::internalError, LeaseFailureEnd::error},
    {HelperErrorCode::clientRefused, LeaseFailureEnd::error},
    {HelperErrorCode::leaseUnknown, LeaseFailureEnd::helperLost},
    {HelperErrorCode::versionMismatch, LeaseFailureEnd::helperLost},
    {HelperErrorCode::connectionFailed, LeaseFailureEnd::helperLost},
    {HelperErrorCode::timeout, LeaseFailureEnd::helperLost},
    {HelperErrorCode::emergencyFloor, LeaseFailureEnd::batteryFloor},
}};

} // namespace

SessionEndReason LeaseKeeper::endReason(const HelperError& error, std::optional<std::int64_t> batteryPercent,
                                        std::int64_t floorPercent) {
    const auto rule = std::find_if(leaseFailureRules.begin(), leaseFailureRules.end(),
                                   [&](const auto& r) { return r.code == error.code(); });
    const auto end = rule == leaseFailureRules.end() ? LeaseFailureEnd::error : rule->end;
    switch (end) {
    case LeaseFailureEnd::helperLost:
        return SessionEndReason::helperLost();
    case LeaseFailureEnd::batteryFloor:
        return SessionEndReason::batteryFloor(batteryPercent.value_or(floorPercent));
    case LeaseFailureEnd::error:
        break;
    }
    return SessionEndReason::error(std::string(caseName(error.code())));
}

} // namespace lumivale
