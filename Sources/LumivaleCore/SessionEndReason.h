// Why a session or one of its holds ended.
#pragma once

#include "LumivaleCore/ThermalLevel.h"
#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace lumivale {

struct SessionEndReason {
    struct UserStopped {
        friend bool operator==(UserStopped, UserStopped) = default;
    };
    struct TimerElapsed {
        friend bool operator==(TimerElapsed, TimerElapsed) = default;
    };
    struct MaxDurationReached {
        friend bool operator==(MaxDurationReached, MaxDurationReached) = default;
    };
    struct BatteryFloor { // the percentage read when the stop was decided
        std::int64_t percent;
        friend bool operator==(BatteryFloor, BatteryFloor) = default;
    };
    struct BatteryUnknown {
        friend bool operator==(BatteryUnknown, BatteryUnknown) = default;
    };
    struct Thermal { // the level read when the stop was decided
        ThermalLevel level;
        friend bool operator==(Thermal, Thermal) = default;
    };
    struct LowPowerMode {
        friend bool operator==(LowPowerMode, LowPowerMode) = default;
    };
    struct Unplugged {
        friend bool operator==(Unplugged, Unplugged) = default;
    };
    struct AutoIdle {
        friend bool operator==(AutoIdle, AutoIdle) = default;
    };
    struct CommandFinished {
        std::int32_t exitCode;
        friend bool operator==(CommandFinished, CommandFinished) = default;
    };
    struct HelperLost {
        friend bool operator==(HelperLost, HelperLost) = default;
    };
    struct Error {
        std::string message;
        friend bool operator==(const Error&, const Error&) = default;
    };

    std::variant<UserStopped, TimerElapsed, MaxDurationReached, BatteryFloor, BatteryUnknown, Thermal, LowPowerMode,
                 Unplugged, AutoIdle, CommandFinished, HelperLost, Error>
        value;

    // The case names, in declaration order; `id` and the JSON member name.
    static constexpr std::array<std::string_view, 12> caseNames{
        "userStopped",  "timerElapsed", "maxDurationReached", "batteryFloor",    "batteryUnknown", "thermal",
        "lowPowerMode", "unplugged",    "autoIdle",           "commandFinished", "helperLost",     "error"};

    static SessionEndReason userStopped() { return {UserStopped{}}; }
    static SessionEndReason timerElapsed() { return {TimerElapsed{}}; }
    static SessionEndReason maxDurationReached() { return {MaxDurationReached{}}; }
    static SessionEndReason batteryFloor(std::int64_t percent) { return {BatteryFloor{percent}}; }
    static SessionEndReason batteryUnknown() { return {BatteryUnknown{}}; }
    static SessionEndReason thermal(ThermalLevel level) { return {Thermal{level}}; }
    static SessionEndReason lowPowerMode() { return {LowPowerMode{}}; }
    static SessionEndReason unplugged() { return {Unplugged{}}; }
    static SessionEndReason autoIdle() { return {AutoIdle{}}; }
    static SessionEndReason commandFinished(std::int32_t exitCode) { return {CommandFinished{exitCode}}; }
    static SessionEndReason helperLost() { return {HelperLost{}}; }
    static SessionEndReason error(std::string message) { return {Error{std::move(message)}}; }

    std::string_view id() const { return caseNames[value.index()]; }
    // False exactly for a user stop, an elapsed timer, an idle auto session and a finished command.
    bool isSafetyStop() const;

    friend bool operator==(const SessionEndReason&, const SessionEndReason&) = default;
};

static_assert(SessionEndReason::caseNames.size() == std::variant_size_v<decltype(SessionEndReason::value)> &&
              distinctCaseTexts(SessionEndReason::caseNames));

} // namespace lumivale
