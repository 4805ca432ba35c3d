// Whether a command URL must be confirmed by the user before it runs.
#pragma once

#include "LumivaleController/Commands/LumivaleCommand.h"
#include "LumivaleController/Commands/URLCommandSender.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lumivale::URLCommandPolicy {

// Automation applications whose commands run without asking.
const std::set<std::string, std::less<>>& trustedApps();

// A command that only stops never asks. A start asks unless its sender is identified and
// familiar: a trusted tool, this application itself, a trusted automation application, or a
// named program that does not open web links (a shell in a terminal). A sender that has exited
// or cannot be read asks, since a web page can make a short-lived one.
bool needsConfirmation(const LumivaleCommand& command, const std::optional<URLCommandSender>& sender,
                       const std::optional<std::string>& ownBundleID);

} // namespace lumivale::URLCommandPolicy
