// The helper's rule book. It owns the lease book, the policy, a forced sleep that still has retries
// left, the window after a logout, restart or shutdown began and the leases carried over from the
// previous helper process, and for every event decides which
// power actions must run: the sleep setting on while a live lease exists, off and verified when the
// last one goes, a forced sleep (with retries) when the lid is closed and sleeping is wanted, and
// every lease dropped in a battery or thermal emergency.
//
// A pure value: no I/O and no clock. Each operation gets a fresh power reading and the current
// instant; the helper service carries out the returned decision and re-checks a forced sleep with
// `confirmsForceSleep` right before sleeping.
#pragma once

#include "LumivaleCore/CarriedLease.h"
#include "LumivaleCore/HelperDecision.h"
#include "LumivaleCore/HelperEngineError.h"
#include "LumivaleCore/HelperPolicy.h"
#include "LumivaleCore/LeaseBook.h"
#include "LumivaleCore/MonotonicInstant.h"
#include "LumivaleCore/PowerSnapshot.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivale {

class HelperEngine {
public:
    HelperEngine(HelperPolicy policy, LeaseBook leases) : policy_(policy), leases_(std::move(leases)) {}

    const HelperPolicy& policy() const { return policy_; }
    const LeaseBook& leases() const { return leases_; }

    // Drops every lease. With `carried`, the previous helper process handed its setting over still
    // on, standing for these leases: it stays on for each (at most the longest time-to-live from
    // now) until its client takes a lease again or releases here, and the hold ends with the last
    // of them like an expired lease. Otherwise the setting is always cleared; found on with the lid
    // closed, a forced sleep is armed for the restart grace, unless the system is going down.
    HelperDecision start(const PowerSnapshot& power, MonotonicInstant now,
                         const std::optional<std::vector<CarriedLease>>& carried = std::nullopt);

    // Throws HelperEngineError: emergencyFloor or thermalEmergency first (so a malformed request
    // during an emergency reports the emergency), then the lease book's refusals. A refused request
    // leaves the engine unchanged. `user` is the peer's uid, which the book shares its slots by.
    HelperDecision acquire(std::string_view clientID, std::int32_t owner, double ttl, std::string_view reason,
                           const PowerSnapshot& power, MonotonicInstant now, std::uint32_t user = 0);

    // Throws HelperEngineError: invalidTTL, unknownClient. No emergency check.
    HelperDecision renew(std::string_view clientID, std::int32_t owner, double ttl, const PowerSnapshot& power,
                         MonotonicInstant now);

    // Never fails: releasing a lease that does not exist still settles the setting.
    HelperDecision release(std::string_view clientID, std::int32_t owner, bool forceSleepIfLidClosed,
                           bool externalDisplayConnected, const PowerSnapshot& power, MonotonicInstant now);

    // Expires leases, drops all of them in an emergency, settles the setting and fires a due retry.
    HelperDecision tick(const PowerSnapshot& power, MonotonicInstant now);

    // Drops every lease and sleeps at once, whatever the lid; the service skips the re-check.
    HelperDecision sleepNow(const PowerSnapshot& power, MonotonicInstant now);

    void systemDidWake(MonotonicInstant now);
    void systemWillGoDown(MonotonicInstant now);
    void systemGoingDownCancelled();

    // Throws HelperEngineError::invalidEmergencyFloor outside 3...20; the next tick uses the new floor.
    void setEmergencyFloor(std::int64_t percent);

    // Whether a forced sleep is still wanted on this reading: never while going down; an emergency
    // sleep unless the lid is known open; any other only with the lid known closed and the machine
    // not kept running by the clamshell mode.
    bool confirmsForceSleep(const PowerSnapshot& power, bool emergency, bool externalDisplayConnected,
                            MonotonicInstant now) const;

    // The earliest of the next lease expiry, the next forced-sleep retry and the end of a carried lease.
    std::optional<MonotonicInstant> nextDeadline() const;

    // A live lease, or a lease carried over from the previous helper process that has not ended.
    bool isHolding(MonotonicInstant now) const;
    // When the last live or carried lease runs out; absent while nothing holds.
    std::optional<MonotonicInstant> holdsUntil(MonotonicInstant now) const;
    // The leases carried over whose clients have not come back, by client ID and owner.
    const std::vector<CarriedLease>& carriedLeases() const { return carried_; }
    // What the sleep setting stands for, for the next helper process: every live lease and every
    // carried one, each until it runs out and never past the longest time-to-live from `now`.
    std::vector<CarriedLease> handOver(MonotonicInstant now) const;
    // What the sleep setting stands for as this process records it while it runs, for a successor
    // should it die without a word: the hand-over with each live lease recorded half the longest
    // time-to-live past its deadline (still never past the longest time-to-live from `now`), so
    // that renewals seldom move a deadline past its record. A carried lease keeps its instant: no
    // chain of processes may stretch a lease whose client never came back.
    std::vector<CarriedLease> handOverRecord(MonotonicInstant now) const;

    friend bool operator==(const HelperEngine&, const HelperEngine&) = default;

private:
    // A forced sleep that may still be retried.
    struct PendingSleep {
        std::int64_t attemptsLeft;
        MonotonicInstant nextAt;
        bool emergency;
        bool externalDisplay;   // the hint of the release that asked for it
        MonotonicInstant since; // when the sequence began
        friend bool operator==(const PendingSleep&, const PendingSleep&) = default;
    };

    struct DueRetry {
        bool emergency;
        bool externalDisplay;
    };

    bool isGoingDown(MonotonicInstant now) const { return goingDownUntil_ && now < *goingDownUntil_; }
    void armRetries(bool emergency, bool externalDisplay, MonotonicInstant now);
    // The actions after the book changed; arms retries with a forced sleep, cancels them under a
    // live lease.
    std::vector<HelperAction> settle(const PowerSnapshot& power, MonotonicInstant now, bool emergency,
                                     bool leasesExpired);
    std::optional<DueRetry> retryIfDue(const PowerSnapshot& power, MonotonicInstant now);
    // Whether this ended the last carried lease: its client came back.
    bool dropCarried(std::string_view clientID, std::int32_t owner);
    // The hand-over with every live lease `headroom` seconds past its deadline.
    std::vector<CarriedLease> handedOver(MonotonicInstant now, double headroom) const;

    HelperPolicy policy_;
    LeaseBook leases_;
    std::optional<PendingSleep> pendingSleep_;
    std::optional<MonotonicInstant> goingDownUntil_;
    std::vector<CarriedLease> carried_; // by client ID and owner
};

} // namespace lumivale
