// The helper's only contact with the machine's power state: a fresh power reading, the sleep
// setting read back, the setting written, a request to sleep now, and the setting carried over a
// restart of the helper. IOKitPowerAdapter is the implementation; the service's tests use a double.
#pragma once

#include "LumivaleCore/CarriedLease.h"
#include "LumivaleCore/MonotonicInstant.h"
#include "LumivaleCore/PowerSnapshot.h"

#include <optional>
#include <vector>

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
    // the leases it stood for as that process recorded them; where it kept no record that can be
    // read, one unnamed lease until `fallback`. Absent when nothing was carried over.
    virtual std::optional<std::vector<CarriedLease>> takeOverSleepDisabled(MonotonicInstant fallback) = 0;
    // Where the take-over left the setting on only through what the previous process carried,
    // tries again to make it this process's own. Never fails.
    virtual void adoptCarriedSleepDisabled() = 0;
    // While the setting is on: records the leases it stands for, for the next process, in place
    // of the previous record; false when it could not. Never fails.
    virtual bool recordHandOver(const std::vector<CarriedLease>& leases) = 0;
    // At exit with the setting on: keeps it on for the next process, for these leases; false when
    // nothing can carry it. Never fails.
    virtual bool handOverSleepDisabled(const std::vector<CarriedLease>& leases) = 0;
};

} // namespace lumivale
