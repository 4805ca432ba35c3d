// `lumivale hook <agent>`: the command every installed agent hook runs. It turns the hook input
// into an agent event and posts it to the application. Whatever happens it prints nothing and lets
// the tool exit 0, so an agent is never slowed down or broken by it.
#pragma once

#include "Platform/DistributedNotifications/NotificationPoster.h"

#include <optional>
#include <string>

namespace lumivale::cli {

void runHook(const std::optional<std::string>& agent, const std::optional<std::string>& input,
             notifications::NotificationPoster& poster) noexcept;

} // namespace lumivale::cli
