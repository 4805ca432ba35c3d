// The helper's only contact with the machine's power state: a fresh power reading, the sleep
// setting read back, the setting written, a request to sleep now, and the setting carried over a
// restart of the helper. IOKitPowerAdapter is the implementation; the service's tests use a double.
#pragma once

#include "LumivaleCore/MonotonicInstant.h"
#include "LumivaleCore/PowerSnapshot.h"

#include <optional>

namespace lumivale {

class PowerControl {
public:
    virtual ~PowerControl() = default;

    // Never fails: unreadable values are absent, or take the adapter's defaults.
    virtual PowerSnapshot snapshot() = 0;
    // Absent when the setting cannot be read.
    virtual std::optional<bool> readSleepDisabled() = 0;
    // Both throw PowerControlError.
    virtual void setSleepDisabled(bool disabled) = 0;
    virtual void sleepSystem() = 0;

    // Once, at start: the setting the previous process carried over, now this process's (on), and
    // until when it holds for that process's clients (`fallback` when that process did not say).
    virtual std::optional<MonotonicInstant> takeOverSleepDisabled(MonotonicInstant fallback) = 0;
    // At exit with the setting on: keeps it on for the next process until the leases run out;
    // false when nothing can carry it. Never fails.
    virtual bool handOverSleepDisabled(MonotonicInstant leasesRunUntil) = 0;
};

} // namespace lumivale
