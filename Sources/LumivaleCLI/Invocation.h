// What the tool was asked to do, parsed from its arguments without touching anything.
#pragma once

#include "LumivaleIntegrations/AgentIntegration.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumivale::cli {

struct HelpInvocation {};
struct VersionInvocation {};
struct HookInvocation {
    std::optional<std::string> agent; // as the hook command gave it; validated when the event is built
};
struct CommandInvocation {
    std::string url; // a lumivale:// command URL
};
struct StatusInvocation {
    bool json = false;
};
struct HoldInvocation {
    std::optional<std::string> reason;
    // Hold at a helper that runs unprivileged against the simulated machine in this folder (its
    // socket is there, and it runs as this user) instead of the installed helper.
    std::optional<std::string> simulatedMachine;
    std::vector<std::string> command; // never empty
};
struct HooksInvocation {
    enum class Action { state, install, uninstall };
    Action action = Action::state;
    std::optional<AgentIntegration> agent; // absent only for `state`: every agent
};
struct UsageError {
    std::string message;
};

using Invocation = std::variant<HelpInvocation, VersionInvocation, HookInvocation, CommandInvocation, StatusInvocation,
                                HoldInvocation, HooksInvocation, UsageError>;

// The arguments after the program name.
Invocation parseInvocation(const std::vector<std::string>& arguments);

std::string usageText();

// "lumivale://timer?minutes=30" and its siblings.
std::string timerURL(long minutes);

} // namespace lumivale::cli
