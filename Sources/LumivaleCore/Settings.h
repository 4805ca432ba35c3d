// The user's keep-awake settings: safety limits, the auto-mode watch list and grace period, the
// notification switch, the hook-integrated agents and the agent stale timeout.
#pragma once

#include "LumivaleCore/ClosedRange.h"
#include "LumivaleCore/ThermalLevel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {

struct Settings {
    static constexpr ClosedRange<std::int64_t> batteryFloorRange{5, 80};
    static constexpr ClosedRange<std::int64_t> emergencyFloorRange{3, 20};
    static constexpr ClosedRange<double> autoModeGracePeriodRange{0, 3600};
    static constexpr double defaultMaxSessionDuration = 28800;
    static constexpr ClosedRange<double> agentStaleTimeoutRange{60, 86400};
    static constexpr double defaultAgentStaleTimeout = 1800;
    static const std::vector<std::string>& defaultAutoModeProcesses();

    std::int64_t batteryFloorPercent = 20;
    std::int64_t emergencyFloorPercent = 8;
    ThermalLevel thermalCutoff = ThermalLevel::serious;
    bool onlyOnAC = false;
    bool stopInLowPowerMode = true;
    std::optional<double> maxSessionDuration = defaultMaxSessionDuration; // absent: no limit
    std::vector<std::string> autoModeProcesses = defaultAutoModeProcesses();
    double autoModeGracePeriod = 120;
    bool notifyOnEnd = true;
    std::vector<std::string> hookIntegratedAgents;
    double agentStaleTimeout = defaultAgentStaleTimeout;

    // A copy with every value brought into its range and both lists normalised (trimmed of
    // horizontal whitespace, lowercased, without empty or canonically repeated names, first wins).
    Settings validated() const;

    // Every field: numeric equality for the floating-point ones, so a NaN never equals anything; the
    // lists element by element in order, canonically equivalent names being equal.
    friend bool operator==(const Settings&, const Settings&);
};

} // namespace lumivale
