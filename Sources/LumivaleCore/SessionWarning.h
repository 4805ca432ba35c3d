// A warning shown while a session holds.
#pragma once

#include "LumivaleCore/ThermalLevel.h"
#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

namespace lumivale {

struct SessionWarning {
    struct BatteryApproachingFloor {
        std::int64_t percent;
        std::int64_t floor;
        friend bool operator==(BatteryApproachingFloor, BatteryApproachingFloor) = default;
    };
    struct ThermalElevated {
        ThermalLevel level;
        friend bool operator==(ThermalElevated, ThermalElevated) = default;
    };
    struct BatteryUnknown {
        friend bool operator==(BatteryUnknown, BatteryUnknown) = default;
    };
    struct EndingSoon {
        double remaining; // seconds until the nearest deadline
        friend bool operator==(EndingSoon, EndingSoon) = default;
    };

    std::variant<BatteryApproachingFloor, ThermalElevated, BatteryUnknown, EndingSoon> value;

    static constexpr std::array<std::string_view, 4> caseNames{"batteryApproachingFloor", "thermalElevated",
                                                               "batteryUnknown", "endingSoon"};

    static SessionWarning batteryApproachingFloor(std::int64_t percent, std::int64_t floor) {
        return {BatteryApproachingFloor{percent, floor}};
    }
    static SessionWarning thermalElevated(ThermalLevel level) { return {ThermalElevated{level}}; }
    static SessionWarning batteryUnknown() { return {BatteryUnknown{}}; }
    static SessionWarning endingSoon(double remaining) { return {EndingSoon{remaining}}; }

    // The case name, the identity of a warning row.
    std::string_view id() const { return caseNames[value.index()]; }

    friend bool operator==(const SessionWarning&, const SessionWarning&) = default;
};

static_assert(SessionWarning::caseNames.size() == std::variant_size_v<decltype(SessionWarning::value)> &&
              distinctCaseTexts(SessionWarning::caseNames));

} // namespace lumivale
