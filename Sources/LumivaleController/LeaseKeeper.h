// The application's lease at the privileged helper as the controller keeps it: acquired while the
// session wants the machine awake, renewed when the last success is renewInterval old, released
// when no longer wanted. A failed renewal is tolerated until renewGiveUpAge after the last success,
// since the lease still runs at the helper; so is a failed acquisition while the helper is briefly
// away (it restarts during a package upgrade) after the lease was held until recently. Failed
// helper calls go to HelperHealth; its owner hears of every real change of whether a lease is held.
// Main thread, inside the controller's queued operations.
#pragma once

#include "LumivaleController/Async/Task.h"
#include "LumivaleController/HelperHealth.h"
#include "LumivaleController/Ports/HelperGateway.h"
#include "LumivaleCore/Date.h"
#include "LumivaleCore/SessionEndReason.h"
#include "LumivaleXPC/HelperError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumivale {

class LeaseKeeper {
public:
    // Renew when the last successful acquisition or renewal is this old (seconds); give up after a
    // failed renewal when it is this old.
    static constexpr double renewInterval = 30;
    static constexpr double renewGiveUpAge = 60;

    using Reason = std::function<std::string()>;

    // A lease the session wanted and cannot have: an acquisition failed with `acquisitionError`, or
    // (without one) the renewal failed for too long and the helper lets the lease expire.
    struct Loss {
        std::optional<HelperError> acquisitionError;
    };

    // How a session ends that lost its lease to `error`: the helper lost, the battery floor (at the
    // reading's percent, else at the floor), or an error named after the code.
    static SessionEndReason endReason(const HelperError& error, std::optional<std::int64_t> batteryPercent,
                                      std::int64_t floorPercent);

    // The gateway and the health outlive this object.
    LeaseKeeper(HelperGateway& gateway, HelperHealth& health, std::function<void()> holdingChanged);

    bool isHolding() const { return holding_; }
    const std::optional<Date>& lastRenewAt() const { return lastRenewAt_; }
    // Whether keep() at `now` calls the helper: no lease is held, or its renewal is due (at once
    // after the clock went back).
    bool isCallDue(Date now) const {
        return !holding_ || !lastRenewAt_ || *lastRenewAt_ > now || now - *lastRenewAt_ >= renewInterval;
    }

    // The session wants the machine awake at `now`: acquires a lease when none is held, renews a
    // held one when due (at once after the clock went back). `reason` gives the acquisition's text
    // when it is sent. A loss ends the session.
    async::Task<std::optional<Loss>> keep(Date now, Reason reason);
    // No lease is wanted any more: a later acquisition starts afresh.
    void forgetLastSuccess() { lastSuccessAt_.reset(); }
    // Gives a held lease back (nothing when none is held); afterwards none is held, also when the
    // helper refused, whose error is returned.
    async::Task<std::optional<HelperError>> release(bool forceSleepIfLidClosed);
    // The connection to the helper was lost, and the lease with it; returns whether one was held.
    bool connectionLost();
    // The application is going away: from now on no acquisition asks the helper.
    void stopForQuit() { stoppedForQuit_ = true; }
    bool isStoppedForQuit() const { return stoppedForQuit_; }

private:
    async::Task<std::optional<Loss>> acquire(Date now, std::string reason);
    async::Task<std::optional<Loss>> renew(Date now, Reason reason);
    bool isBriefOutage(const HelperError& error, Date now);
    void setHolding(bool holding);

    HelperGateway& gateway_;
    HelperHealth& health_;
    std::function<void()> holdingChanged_;
    bool holding_ = false;
    std::optional<Date> lastRenewAt_;
    // The last successful acquisition or renewal of the lease still wanted. Unlike lastRenewAt_ it
    // outlives a lost connection: an acquisition that fails while the helper restarts is retried
    // until the renewal give-up age counted from here.
    std::optional<Date> lastSuccessAt_;
    bool stoppedForQuit_ = false;
};

} // namespace lumivale
