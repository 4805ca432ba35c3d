// The helper's only contact with the machine's power state: a fresh power reading, the sleep
// setting read back, the setting written, and a request to sleep now. IOKitPowerAdapter is the
// implementation; the service's tests use a double.
#pragma once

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
};

} // namespace lumivale
