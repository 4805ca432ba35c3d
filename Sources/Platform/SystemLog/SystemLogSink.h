// The sink a program logs to by default: the journal when systemd started it (JOURNAL_STREAM or
// INVOCATION_ID is set), standard error otherwise.
#pragma once

#include "Platform/SystemLog/LogSink.h"

#include <functional>
#include <memory>

namespace lumivale {

using EnvironmentLookup = std::function<const char*(const char* name)>;

bool runsUnderSystemd(const EnvironmentLookup& environment);

// One shared sink per call; `environment` defaults to the process environment.
std::shared_ptr<LogSink> systemLogSink(const EnvironmentLookup& environment = nullptr);

} // namespace lumivale
