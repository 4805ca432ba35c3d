#include "LumivaleSensors/PowerSensors.h"

#include "LumivaleCore/BatteryFlow.h"
#include "LumivaleCore/ThermalLevel.h"

#include <cmath>

namespace lumivale::PowerSensors {

Power power(const std::optional<PowerSourcesInfo>& info) {
    Power reading;
    if (!info) return reading;

    std::optional<bool> charging;
    std::optional<std::int64_t> currentMilliamps, timeToEmptyMinutes;
    for (const auto& source : info->sources) {
        if (source.type != PowerSourceType::internalBattery) continue;
        if (source.currentCapacity && source.maxCapacity && *source.maxCapacity > 0)
            reading.percent = std::llround(static_cast<double>(*source.currentCapacity) /
                                           static_cast<double>(*source.maxCapacity) * 100.0);
        charging = source.isCharging;
        currentMilliamps = source.currentMilliamps;
        timeToEmptyMinutes = source.timeToEmptyMinutes;
        reading.hasBattery = true;
    }
    reading.onAC = info->providingPowerSourceType != ProvidingPowerSource::battery;
    if (!reading.hasBattery) return reading;
    reading.isCharging = charging;
    reading.isDischarging = BatteryFlow::isDischarging(reading.onAC, charging, currentMilliamps, timeToEmptyMinutes);
    return reading;
}

Power readPower(PowerManagement& machine) { return power(machine.powerSourcesInfo()); }

std::optional<bool> readLidClosed(PowerManagement& machine) { return machine.lidClosed(); }

SystemSnapshot snapshot(PowerManagement& machine, Date now, std::set<std::string> runningProcesses) {
    const Power reading = readPower(machine);
    const bool lowPower = machine.lowPowerModeEnabled().value_or(false);
    const ThermalLevel thermal = thermalLevelFromProcessInfo(machine.thermalState());
    const auto lid = readLidClosed(machine);
    return SystemSnapshot{
        .batteryPercent = reading.percent,
        .isOnAC = reading.onAC,
        .isLowPowerMode = lowPower,
        .thermal = thermal,
        .lidClosed = lid,
        .hasBattery = reading.hasBattery,
        .runningProcesses = std::move(runningProcesses),
        .timestamp = now,
        .isCharging = reading.isCharging,
        .isDischarging = reading.isDischarging,
    };
}

} // namespace lumivale::PowerSensors
