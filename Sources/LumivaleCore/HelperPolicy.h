// The helper's safety rules: the emergency floor, the thermal cutoff, and the timing of forced-sleep
// retries, of the forced sleep after a restart and of the suppression while the system goes down.
#pragma once

#include "LumivaleCore/ClosedRange.h"
#include "LumivaleCore/EmergencyCause.h"
#include "LumivaleCore/PowerSnapshot.h"
#include "LumivaleCore/ThermalLevel.h"

#include <cstdint>
#include <optional>

namespace lumivale {

class HelperPolicy {
public:
    static constexpr ClosedRange<std::int64_t> emergencyFloorRange{3, 20}; // percent

    // The numbers a policy is made of, named where they are given.
    struct Settings {
        std::int64_t emergencyFloorPercent;
        double forceSleepRetryInterval; // seconds
        std::int64_t forceSleepMaxAttempts;
        double pendingSleepMaxAge;   // seconds
        double restartGrace;         // seconds
        double goingDownSuppression; // seconds
    };

    // The helper daemon's values: floor 8 %, forced-sleep retries 60 s apart, 3 attempts, none
    // after 300 s, the forced sleep after a restart 15 s late, no forced sleep for 120 s after a
    // logout, restart or shutdown began.
    static constexpr Settings daemonSettings{.emergencyFloorPercent = 8,
                                             .forceSleepRetryInterval = 60,
                                             .forceSleepMaxAttempts = 3,
                                             .pendingSleepMaxAge = 300,
                                             .restartGrace = 15,
                                             .goingDownSuppression = 120};

    // Clamps the floor into 3...20 and raises the attempts to at least 1; the thermal cutoff is
    // always critical.
    explicit HelperPolicy(const Settings& settings);

    std::int64_t emergencyFloorPercent() const { return emergencyFloorPercent_; }
    ThermalLevel thermalCutoff() const { return thermalCutoff_; }

    // Throws HelperEngineError::invalidEmergencyFloor for a floor outside 3...20 and changes nothing.
    void setEmergencyFloor(std::int64_t percent);

    // The battery drains and its known charge is at or below the floor; an unknown charge never is.
    bool isEmergency(const PowerSnapshot& power) const;
    bool isThermalEmergency(const PowerSnapshot& power) const { return power.thermal >= thermalCutoff_; }
    // The battery takes precedence over the thermal state.
    std::optional<EmergencyCause> emergencyCause(const PowerSnapshot& power) const;

    double forceSleepRetryInterval;     // seconds between forced-sleep attempts
    std::int64_t forceSleepMaxAttempts; // counts the first forced sleep too
    double pendingSleepMaxAge;          // seconds; an older forced sleep is no longer retried
    double restartGrace;                // seconds before the forced sleep that start arms
    double goingDownSuppression;        // seconds without forced sleep after logout, restart or shutdown began

    friend bool operator==(const HelperPolicy&, const HelperPolicy&) = default;

private:
    std::int64_t emergencyFloorPercent_;
    ThermalLevel thermalCutoff_ = ThermalLevel::critical;
};

} // namespace lumivale
