// The application's readings of the machine itself: battery level and power source, whether the
// battery charges or drains, the thermal state, low-power mode and the lid. Every call reads the
// machine afresh through the power-management readers the helper uses too, keeps nothing, and
// never fails: what cannot be read is unknown (absent) or the documented default. Reentrant, but
// a reader that talks to the system bus must not be shared between threads that read at once.
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleCore/SystemSnapshot.h"
#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/PowerManagement/PowerSources.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace lumivale::PowerSensors {

// One reading of the power sources.
struct Power {
    std::optional<std::int64_t> percent; // rounded; absent without a usable capacity pair
    bool onAC = true;
    bool hasBattery = false;
    std::optional<bool> isCharging;
    std::optional<bool> isDischarging; // as BatteryFlow infers it

    friend bool operator==(const Power&, const Power&) = default;
};

// The reading of given power-source information. Without information: on AC, no battery, all
// else unknown. Among several internal batteries the last decides charging and drain, and the last
// with a usable capacity pair the percent (current ÷ maximum × 100, rounded half away from zero,
// not capped).
Power power(const std::optional<PowerSourcesInfo>& info);

// The machine's power sources now.
Power readPower(PowerManagement& machine);
// True when the lid is closed, false when open, absent without a lid or when it cannot be read.
std::optional<bool> readLidClosed(PowerManagement& machine);

// A full reading for the session engine: power sources, low-power mode (off when unknown), thermal
// state and lid, read in that order, with the given processes and time.
SystemSnapshot snapshot(PowerManagement& machine, Date now, std::set<std::string> runningProcesses);

} // namespace lumivale::PowerSensors
