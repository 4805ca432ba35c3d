// The helper's power control over the machine's power management (sysfs and logind, or a
// simulated machine): it turns the raw readings into a PowerSnapshot and the power manager's
// refusals into PowerControlError.
//
// Readings never fail. A sleep setting that cannot be read counts as on in the snapshot, so the
// engine never starts an action on a guess that it is off; without power-source information the
// machine counts as on AC without a battery.
#pragma once

#include "LumivaleHelperKit/PowerControl.h"
#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/PowerManagement/PowerSources.h"

#include <cstdint>
#include <optional>

namespace lumivale {

class IOKitPowerAdapter final : public PowerControl {
public:
    // The battery fields of a snapshot.
    struct BatteryReading {
        std::optional<std::int64_t> batteryPercent;
        bool isOnAC = true;
        bool hasBattery = false;
        std::optional<bool> isCharging;
        std::optional<bool> isDischarging;

        friend bool operator==(const BatteryReading&, const BatteryReading&) = default;
    };

    // `power` must outlive the adapter.
    explicit IOKitPowerAdapter(PowerManagement& power) : power_(power) {}

    PowerSnapshot snapshot() override;
    std::optional<bool> readSleepDisabled() override;
    void setSleepDisabled(bool disabled) override;
    void sleepSystem() override;
    std::optional<std::vector<CarriedLease>> takeOverSleepDisabled(MonotonicInstant fallback) override;
    void adoptCarriedSleepDisabled() override { power_.adoptCarriedSleepDisabled(); }
    bool recordHandOver(const std::vector<CarriedLease>& leases) override;
    bool handOverSleepDisabled(const std::vector<CarriedLease>& leases) override;

    // On AC unless the providing source is the battery (unknown counts as AC). The first internal
    // battery decides the rest: its charge as current × 100 ÷ maximum rounded half away from zero
    // (not capped at 100; absent for a maximum below 1), and whether it discharges by BatteryFlow.
    static BatteryReading readBattery(const std::optional<PowerSourcesInfo>& info);

private:
    PowerManagement& power_;
};

} // namespace lumivale
