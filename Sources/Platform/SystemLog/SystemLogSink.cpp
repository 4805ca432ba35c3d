#include "Platform/SystemLog/SystemLogSink.h"

#include "Platform/SystemLog/JournalLogSink.h"
#include "Platform/SystemLog/StderrLogSink.h"

#include <cstdlib>

namespace lumivale {

bool runsUnderSystemd(const EnvironmentLookup& environment) {
    auto isSet = [&](const char* name) {
        const char* value = environment(name);
        return value && *value;
    };
    return isSet("JOURNAL_STREAM") || isSet("INVOCATION_ID");
}

std::shared_ptr<LogSink> systemLogSink(const EnvironmentLookup& environment) {
    const EnvironmentLookup lookup = environment ? environment : [](const char* name) { return std::getenv(name); };
    auto standardError = std::make_shared<StderrLogSink>();
    if (runsUnderSystemd(lookup)) return std::make_shared<JournalLogSink>(standardError);
    return standardError;
}

} // namespace lumivale
