// What every operation of the helper's decision engine returns: the actions to carry out, in order,
// and what the helper logs and reports about leases that ended.
#pragma once

#include "LumivaleCore/EmergencyCause.h"
#include "LumivaleCore/ExpiredLease.h"
#include "LumivaleCore/HelperAction.h"
#include "LumivaleCore/Lease.h"

#include <optional>
#include <vector>

namespace lumivale {

struct HelperDecision {
    std::vector<HelperAction> actions;
    std::vector<ExpiredLease> expired;            // leases a tick found expired and removed, in lease order
    std::vector<Lease> emergencyReleased;         // live leases a tick dropped in an emergency, in lease order
    std::optional<EmergencyCause> emergencyCause; // only on a tick that dropped leases
    bool sleepIsEmergency = false;                // the re-check before the forced sleep then accepts an unknown lid
    bool sleepExternalDisplay = false;            // the external-display hint for that re-check
    bool carriedHoldEnded =
        false; // the hold carried over a restart ran out, its last client released, or an emergency dropped it

    bool isEmergency() const { return emergencyCause.has_value(); }

    friend bool operator==(const HelperDecision&, const HelperDecision&) = default;
};

} // namespace lumivale
