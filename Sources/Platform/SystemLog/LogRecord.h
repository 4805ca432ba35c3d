// One message of the system log, already formatted with its private values masked.
#pragma once

#include "Platform/SystemLog/LogLevel.h"

#include <string>

namespace lumivale {

struct LogRecord {
    LogLevel level = LogLevel::notice;
    std::string subsystem;
    std::string category;
    std::string message;

    friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

} // namespace lumivale
