/*
 * Sits between the power manager and the helper's service: readings are gathered into plain
 * values, and errors thrown by a write or a sleep request are rethrown as the service's own type.
 * Leases pass through in both directions as encoded records, written while the setting is held or
 * handed over and decoded again at the next start. No state is kept here beyond the reference to
 * the power manager.
 */
#include "LumivaleHelperKit/IOKitPowerAdapter.h"

#include "LumivaleCore/BatteryFlow.h"
#include "LumivaleCore/HandOverRecord.h"
#include "LumivaleCore/ThermalLevel.h"
#include "LumivaleHelperKit/PowerControlError.h"
#include "Platform/PowerManagement/PowerManagementError.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

PowerControlError powerControlError(const PowerManagementError& error) {
    switch (error.kind()) {
    case PowerManagementError::Kind::notPrivileged:
        return PowerControlError::notPrivileged();
    case PowerManagementError::Kind::unavailable:
        return PowerControlError::unavailable(error.message());
    case PowerManagementError::Kind::failed:
        return PowerControlError::failed(error.message());
    }
    // Reached only for a kind that no case names; it is then reported as a plain failure with its
    // message.
    return PowerControlError::failed(error.message());
}

} // namespace

IOKitPowerAdapter::BatteryReading IOKitPowerAdapter::readBattery(const std::optional<PowerSourcesInfo>& info) {
    BatteryReading reading;
    if (!info) return reading;
    reading.isOnAC = info->providingPowerSourceType != ProvidingPowerSource::battery;

    const auto battery = std::find_if(info->sources.begin(), info->sources.end(), [](const auto& source) {
        return source.type == PowerSourceType::internalBattery;
    });
    // Without an internal battery only the AC state is taken over; the optional fields stay absent
    // rather than zero.
    if (battery == info->sources.end()) return reading;

    reading.hasBattery = true;
    // The maximum is checked first, which also rules out a division by zero. For example, 199 of
    // 200 is 99.5 and gives 100, while 51 of 50 gives 102.
    if (battery->currentCapacity && battery->maxCapacity && *battery->maxCapacity >= 1)
        reading.batteryPercent = std::llround(static_cast<double>(*battery->currentCapacity) * 100.0 /
                                              static_cast<double>(*battery->maxCapacity));
    reading.isCharging = battery->isCharging;
    reading.isDischarging = BatteryFlow::isDischarging(reading.isOnAC, battery->isCharging, battery->currentMilliamps,
                                                       battery->timeToEmptyMinutes);
    return reading;
}

PowerSnapshot IOKitPowerAdapter::snapshot() {
    const BatteryReading battery = readBattery(power_.powerSourcesInfo());
    PowerSnapshot snapshot;
    snapshot.batteryPercent = battery.batteryPercent;
    snapshot.isOnAC = battery.isOnAC;
    snapshot.hasBattery = battery.hasBattery;
    snapshot.isCharging = battery.isCharging;
    snapshot.isDischarging = battery.isDischarging;
    snapshot.lidClosed = power_.lidClosed();
    snapshot.clamshellCausesSleep = power_.clamshellCausesSleep();
    // Only the snapshot fills in a value; readSleepDisabled() itself keeps "unknown" apart from
    // "on" for its callers.
    snapshot.sleepDisabled = readSleepDisabled().value_or(true);
    snapshot.thermal = thermalLevelFromProcessInfo(power_.thermalState());
    return snapshot;
}

std::optional<bool> IOKitPowerAdapter::readSleepDisabled() { return power_.readSleepDisabled(); }

void IOKitPowerAdapter::setSleepDisabled(bool disabled) {
    try {
        power_.setSleepDisabled(disabled);
    } catch (const PowerManagementError& error) {
        throw powerControlError(error);
    }
}

void IOKitPowerAdapter::sleepSystem() {
    try {
        power_.sleepSystem();
    } catch (const PowerManagementError& error) {
        throw powerControlError(error);
    }
}

std::optional<std::vector<CarriedLease>> IOKitPowerAdapter::takeOverSleepDisabled(MonotonicInstant fallback) {
    const auto records = power_.takeOverSleepDisabled();
    if (!records) return std::nullopt;
    std::vector<CarriedLease> leases;
    // An empty list means the setting was carried over without a record, unlike the absent result
    // above, where nothing was carried over. With one record of two leases and one that cannot be
    // decoded, the result is three leases, the last holding only `fallback`.
    bool unreadable = records->empty();
    // Two records under one name are left by a removal that failed: together they hold no less.
    for (const std::string& record : *records) {
        if (const auto decoded = HandOverRecord::decoded(record))
            leases.insert(leases.end(), decoded->begin(), decoded->end());
        else unreadable = true;
    }
    // A predecessor that died before it kept a record could not say whom it held for, and no
    // lease runs longer than the longest time-to-live.
    if (unreadable) leases.push_back(CarriedLease{.until = fallback});
    return leases;
}

bool IOKitPowerAdapter::recordHandOver(const std::vector<CarriedLease>& leases) {
    return power_.recordHandOver(HandOverRecord::encoded(leases));
}

bool IOKitPowerAdapter::handOverSleepDisabled(const std::vector<CarriedLease>& leases) {
    return power_.handOverSleepDisabled(HandOverRecord::encoded(leases));
}

} // namespace lumivale
