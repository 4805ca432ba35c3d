// Runs one parsed invocation of the tool against what the context supplies, so that tests can run
// every verb without a terminal, a running application or a helper.
#pragma once

#include "LumivaleCLI/Invocation.h"
#include "LumivaleCore/Date.h"
#include "LumivaleIntegrations/AppStateReport.h"
#include "Platform/DistributedNotifications/NotificationPoster.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace lumivale::cli {

struct CLIContext {
    std::ostream& out;
    std::ostream& err;
    notifications::NotificationPoster& poster;
    std::function<std::optional<std::string>()> readHookInput;
    std::function<std::optional<AppStateReport>()> runningAppReport;
    std::function<Date()> now;
    std::filesystem::path home;
    std::optional<std::string> toolPath; // what installed hooks run
    std::function<int(const HoldInvocation&)> hold;
};

int run(const Invocation& invocation, CLIContext& context);

} // namespace lumivale::cli
