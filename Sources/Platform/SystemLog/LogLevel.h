// The levels of the system log, from least to most severe. `notice` is the default level: what a
// program reports in normal operation.
#pragma once

#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <string_view>

namespace lumivale {

enum class LogLevel { debug, info, notice, error, fault };

inline constexpr std::array<EnumText<LogLevel>, 5> logLevelTexts{{
    {LogLevel::debug, "debug"},
    {LogLevel::info, "info"},
    {LogLevel::notice, "notice"},
    {LogLevel::error, "error"},
    {LogLevel::fault, "fault"},
}};
static_assert(namesEveryCase(logLevelTexts, LogLevel::debug, LogLevel::fault));

constexpr std::string_view rawValue(LogLevel level) { return enumText(logLevelTexts, level); }

// The syslog priority the journal files a level under.
constexpr int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return 7;
    case LogLevel::info:
        return 6;
    case LogLevel::notice:
        return 5;
    case LogLevel::error:
        return 3;
    case LogLevel::fault:
        return 2;
    }
    return 5;
}

} // namespace lumivale
