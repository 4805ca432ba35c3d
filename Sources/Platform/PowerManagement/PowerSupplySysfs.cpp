#include "Platform/PowerManagement/PowerSupplySysfs.h"

#include "Platform/PowerManagement/SysfsFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace lumivale {

namespace {

namespace fs = std::filesystem;

bool isAdapterType(std::string_view type) { return type == "Mains" || type == "USB" || type == "Wireless"; }

std::optional<bool> chargingFromStatus(const std::optional<std::string>& status) {
    if (!status) return std::nullopt;
    if (*status == "Charging") return true;
    if (*status == "Discharging" || *status == "Not charging" || *status == "Full") return false;
    return std::nullopt; // "Unknown" and anything newer
}

// Drivers disagree on the sign of current_now: the ABI says negative while discharging, but the
// ACPI driver reports a magnitude. The status settles it where it can.
std::optional<std::int64_t> signedCurrentMilliamps(std::optional<std::int64_t> microamps,
                                                   const std::optional<std::string>& status) {
    if (!microamps) return std::nullopt;
    std::int64_t milliamps = *microamps / 1000;
    if (status == "Discharging") return -std::llabs(milliamps);
    if (status == "Charging") return std::llabs(milliamps);
    if (milliamps <= 0) return milliamps;
    return std::nullopt; // a positive magnitude without a status that gives it a direction
}

std::optional<std::int64_t> currentMicroamps(const fs::path& supply) {
    if (auto current = SysfsFile::readInteger(supply / "current_now")) return current;
    // Energy-reporting batteries give power instead: µW ÷ µV = A.
    auto power = SysfsFile::readInteger(supply / "power_now");
    auto voltage = SysfsFile::readInteger(supply / "voltage_now");
    if (!power || !voltage || *voltage == 0) return std::nullopt;
    return static_cast<std::int64_t>(static_cast<double>(*power) / static_cast<double>(*voltage) * 1e6);
}

void readCapacity(const fs::path& supply, PowerSourceDescription& description) {
    if (auto percent = SysfsFile::readInteger(supply / "capacity")) {
        description.currentCapacity = *percent;
        description.maxCapacity = 100;
        return;
    }
    for (auto [now, full] : {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        auto current = SysfsFile::readInteger(supply / now);
        auto maximum = SysfsFile::readInteger(supply / full);
        if (current && maximum) {
            description.currentCapacity = current;
            description.maxCapacity = maximum;
            return;
        }
    }
}

PowerSourceDescription describe(const fs::path& supply, const std::string& name, std::string_view type,
                                const std::optional<std::string>& status) {
    PowerSourceDescription description;
    description.name = name;
    description.type = std::string{type};
    readCapacity(supply, description);
    description.isCharging = chargingFromStatus(status);
    description.currentMilliamps = signedCurrentMilliamps(currentMicroamps(supply), status);
    auto secondsToEmpty = SysfsFile::readInteger(supply / "time_to_empty_now");
    if (!secondsToEmpty) secondsToEmpty = SysfsFile::readInteger(supply / "time_to_empty_avg");
    if (secondsToEmpty && *secondsToEmpty >= 0) description.timeToEmptyMinutes = *secondsToEmpty / 60;
    return description;
}

// Laptops with two batteries (one built in, one swappable) drain them one after the other, so the
// machine's charge is the sum of both; readers expect one internal battery. The charge is summed in
// energy or in charge where every battery reports the same, else the percentages are averaged.
// Charging while any battery charges; the currents add up; the longest time to empty stands.
PowerSourceDescription combinedBattery(const std::vector<fs::path>& supplies,
                                       const std::vector<PowerSourceDescription>& batteries) {
    PowerSourceDescription combined;
    combined.type = std::string{PowerSourceType::internalBattery};
    std::string names;
    for (const auto& battery : batteries) names += (names.empty() ? "" : "+") + battery.name.value_or("");
    combined.name = names;

    for (auto [now, full] : {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        std::int64_t current = 0, maximum = 0;
        bool everyBattery = true;
        for (const auto& supply : supplies) {
            const auto batteryNow = SysfsFile::readInteger(supply / now);
            const auto batteryFull = SysfsFile::readInteger(supply / full);
            if (!batteryNow || !batteryFull) {
                everyBattery = false;
                break;
            }
            current += *batteryNow;
            maximum += *batteryFull;
        }
        if (everyBattery) {
            combined.currentCapacity = current;
            combined.maxCapacity = maximum;
            break;
        }
    }
    if (!combined.maxCapacity) {
        double percentSum = 0;
        bool everyBattery = true;
        for (const auto& battery : batteries) {
            if (!battery.currentCapacity || !battery.maxCapacity || *battery.maxCapacity <= 0) {
                everyBattery = false;
                break;
            }
            percentSum +=
                static_cast<double>(*battery.currentCapacity) * 100.0 / static_cast<double>(*battery.maxCapacity);
        }
        if (everyBattery) {
            // In hundredths of a percent, so that the average keeps its rounding.
            combined.currentCapacity = std::llround(percentSum * 100.0 / static_cast<double>(batteries.size()));
            combined.maxCapacity = 10000;
        }
    }

    for (const auto& battery : batteries) {
        if (battery.isCharging) combined.isCharging = combined.isCharging.value_or(false) || *battery.isCharging;
        if (battery.currentMilliamps)
            combined.currentMilliamps = combined.currentMilliamps.value_or(0) + *battery.currentMilliamps;
        if (battery.timeToEmptyMinutes)
            combined.timeToEmptyMinutes =
                std::max(combined.timeToEmptyMinutes.value_or(0), *battery.timeToEmptyMinutes);
    }
    return combined;
}

} // namespace

std::optional<PowerSourcesInfo> readPowerSupplies(const fs::path& root) {
    const fs::path folder = root / "sys/class/power_supply";
    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::nullopt;

    PowerSourcesInfo info;
    bool adapterOnline = false, adapterOffline = false;
    bool batteryCharging = false, batteryDischarging = false, batteryIdle = false;
    std::vector<fs::path> batterySupplies;
    std::vector<PowerSourceDescription> batteries;
    for (const auto& name : SysfsFile::sortedEntries(folder)) {
        const fs::path supply = folder / name;
        auto type = SysfsFile::readText(supply / "type");
        if (!type) continue;
        if (isAdapterType(*type)) {
            auto online = SysfsFile::readInteger(supply / "online");
            if (online) (*online != 0 ? adapterOnline : adapterOffline) = true;
            continue;
        }
        const bool battery = *type == "Battery";
        if (!battery && *type != "UPS") continue;
        // Mice, keyboards and headsets report their batteries with scope "Device".
        if (SysfsFile::readText(supply / "scope") == "Device") continue;
        if (SysfsFile::readInteger(supply / "present") == 0) continue; // an empty battery bay
        auto status = SysfsFile::readText(supply / "status");
        if (battery) {
            if (status == "Charging") batteryCharging = true;
            else if (status == "Discharging") batteryDischarging = true;
            else if (status == "Full" || status == "Not charging") batteryIdle = true;
        }
        auto description =
            describe(supply, name, battery ? PowerSourceType::internalBattery : PowerSourceType::ups, status);
        if (battery) {
            batterySupplies.push_back(supply);
            batteries.push_back(std::move(description));
        } else {
            info.sources.push_back(std::move(description));
        }
    }
    if (batteries.size() == 1) info.sources.insert(info.sources.begin(), std::move(batteries.front()));
    if (batteries.size() > 1) info.sources.insert(info.sources.begin(), combinedBattery(batterySupplies, batteries));

    bool hasBattery = false;
    for (const auto& source : info.sources) hasBattery = hasBattery || source.type == PowerSourceType::internalBattery;
    std::optional<std::string_view> providing;
    if (adapterOnline || batteryCharging) providing = ProvidingPowerSource::ac;
    else if (adapterOffline) providing = hasBattery ? ProvidingPowerSource::battery : ProvidingPowerSource::ac;
    else if (!hasBattery) providing = ProvidingPowerSource::ac;
    else if (batteryDischarging) providing = ProvidingPowerSource::battery;
    else if (batteryIdle) providing = ProvidingPowerSource::ac;
    if (providing) info.providingPowerSourceType = std::string{*providing};
    return info;
}

bool logindSeesExternalPower(const fs::path& root) {
    const fs::path folder = root / "sys/class/power_supply";
    bool online = false, offline = false;
    for (const auto& name : SysfsFile::sortedEntries(folder)) {
        if (SysfsFile::readText(folder / name / "type") != "Mains") continue;
        auto value = SysfsFile::readInteger(folder / name / "online");
        if (value) (*value != 0 ? online : offline) = true;
    }
    return online || !offline;
}

} // namespace lumivale
