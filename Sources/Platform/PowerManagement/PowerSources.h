// The power sources of the machine as the system describes them: which kind of source currently
// powers it, and one description per battery or other source, with every property optional
// because firmware and drivers leave many of them out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

namespace PowerSourceType {
// Values of PowerSourceDescription::type.
inline constexpr std::string_view internalBattery = "InternalBattery";
inline constexpr std::string_view ups = "UPS";
} // namespace PowerSourceType

namespace ProvidingPowerSource {
// Values of PowerSourcesInfo::providingPowerSourceType.
inline constexpr std::string_view ac = "AC Power";
inline constexpr std::string_view battery = "Battery Power";
} // namespace ProvidingPowerSource

struct PowerSourceDescription {
    std::optional<std::string> name;
    std::optional<std::string> type;
    // The charge as current of maximum; the unit is the source's own (percent of 100, µWh or µAh).
    std::optional<std::int64_t> currentCapacity;
    std::optional<std::int64_t> maxCapacity;
    std::optional<bool> isCharging;
    // Negative while the battery discharges.
    std::optional<std::int64_t> currentMilliamps;
    std::optional<std::int64_t> timeToEmptyMinutes;

    friend bool operator==(const PowerSourceDescription&, const PowerSourceDescription&) = default;
};

struct PowerSourcesInfo {
    // ProvidingPowerSource::ac or ::battery; absent when the system cannot tell.
    std::optional<std::string> providingPowerSourceType;
    std::vector<PowerSourceDescription> sources;

    friend bool operator==(const PowerSourcesInfo&, const PowerSourcesInfo&) = default;
};

} // namespace lumivale
