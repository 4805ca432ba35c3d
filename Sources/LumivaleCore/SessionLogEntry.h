// One finished hold in the history.
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleCore/SessionEndReason.h"
#include "LumivaleCore/SessionMode.h"

#include <cstdint>
#include <optional>

namespace lumivale {

struct SessionLogEntry {
    Date start;
    Date end;
    SessionModeKind mode = SessionModeKind::manual;
    SessionEndReason endReason;
    std::optional<std::int64_t> minBatteryPercent; // absent when no level was known
    ThermalLevel peakThermal = ThermalLevel::nominal;

    // Negative when the wall clock went back during the hold; nothing corrects it.
    double duration() const { return end - start; }

    friend bool operator==(const SessionLogEntry&, const SessionLogEntry&) = default;
};

} // namespace lumivale
