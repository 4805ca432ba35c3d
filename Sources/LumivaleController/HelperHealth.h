// What the controller knows of the privileged helper: its reachability, from the last status read
// and from the failures of helper calls, and when its status was last asked for. Its owner hears
// of every real change of the reachability. Main thread, inside the controller's queued operations.
#pragma once

#include "LumivaleController/Async/Task.h"
#include "LumivaleController/HelperReachability.h"
#include "LumivaleController/Ports/HelperGateway.h"
#include "LumivaleCore/Date.h"
#include "LumivaleXPC/HelperError.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace lumivale {

class HelperHealth {
public:
    // An evaluation reads the helper's status again when the last read is this old (seconds).
    static constexpr double recheckInterval = 15;

    // The gateway outlives this object.
    HelperHealth(HelperGateway& gateway, std::function<void()> changed);

    const HelperReachability& reachability() const { return reachability_; }
    const std::optional<Date>& lastCheckAt() const { return lastCheckAt_; }
    // A missing or incompatible helper refuses starts.
    bool blocksStart() const { return reachability_.isMissing() || reachability_.isIncompatible(); }
    // Never asked, asked recheckInterval or more before `now`, or after it (the clock went back).
    bool isRecheckDue(Date now) const;

    // Reads the helper's status, stamped `now` before the request so that a failing helper is asked
    // at most once per recheck interval. Success: reachable with the status, which is returned; a
    // failure is noted and gives nothing.
    async::Task<std::optional<HelperStatus>> refresh(Date now);
    // The reachability after a failed helper call: connectionFailed makes the helper missing,
    // versionMismatch incompatible, clientRefused failed with that code; another code counts only
    // while it is not known to be reachable.
    void noteFailure(const HelperError& error);
    // The helper took this emergency floor: a reachable status carries it, so the next read does
    // not push it again.
    void floorPushed(std::int64_t floor);

private:
    void set(HelperReachability reachability);

    HelperGateway& gateway_;
    std::function<void()> changed_;
    HelperReachability reachability_ = HelperReachability::unknown();
    std::optional<Date> lastCheckAt_;
};

} // namespace lumivale
