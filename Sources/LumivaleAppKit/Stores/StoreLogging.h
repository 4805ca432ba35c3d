// The system-log category of the application's stores.
#pragma once

#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/SystemLog/Logger.h"

namespace lumivale {

inline Logger storesLogger(std::shared_ptr<LogSink> sink = nullptr) {
    return Logger(LumivaleBuildConfig::bundleID(), "stores", std::move(sink));
}

} // namespace lumivale
