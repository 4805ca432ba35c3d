// `lumivale hooks state|install|uninstall`: the agents' hook entries through the hook installer,
// telling the running application after every change.
#pragma once

#include "LumivaleCLI/Invocation.h"
#include "LumivaleIntegrations/HookInstallState.h"
#include "Platform/DistributedNotifications/NotificationPoster.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace lumivale::cli {

struct HooksContext {
    std::filesystem::path home;          // the agents' configuration files live under it
    std::optional<std::string> toolPath; // what the installed hooks run
    notifications::NotificationPoster& poster;
    std::ostream& out;
    std::ostream& err;
};

std::string stateText(const HookInstallState& state);

int runHooks(const HooksInvocation& invocation, HooksContext& context);

} // namespace lumivale::cli
