#include "LumivaleCLI/Invocation.h"

#include <charconv>

namespace lumivale::cli {

namespace {

constexpr long minimumMinutes = 1;
constexpr long maximumMinutes = 1440;

UsageError unexpected(const std::vector<std::string>& arguments, std::size_t index) {
    return UsageError{"unexpected argument '" + arguments[index] + "' after '" + arguments[0] + "'"};
}

std::optional<long> parseMinutes(const std::string& text) {
    long minutes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (minutes < minimumMinutes || minutes > maximumMinutes) return std::nullopt;
    return minutes;
}

std::string agentList() {
    std::string list;
    for (const auto agent : allAgentIntegrations) list += (list.empty() ? "" : ", ") + std::string(rawValue(agent));
    return list;
}

Invocation parseHold(const std::vector<std::string>& arguments) {
    HoldInvocation hold;
    std::size_t index = 1;
    while (index < arguments.size()) {
        const auto& argument = arguments[index];
        if (argument == "--") {
            ++index;
            break;
        }
        if (argument == "--reason") {
            if (index + 1 >= arguments.size()) return UsageError{"'--reason' needs a text"};
            hold.reason = arguments[index + 1];
            index += 2;
            continue;
        }
        if (argument.starts_with("--reason=")) {
            hold.reason = argument.substr(9);
            ++index;
            continue;
        }
        if (argument == "--simulated-machine") {
            if (index + 1 >= arguments.size()) return UsageError{"'--simulated-machine' needs a folder"};
            hold.simulatedMachine = arguments[index + 1];
            index += 2;
            continue;
        }
        if (argument.starts_with('-')) return UsageError{"unknown option '" + argument + "' for 'hold'"};
        break;
    }
    hold.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(index), arguments.end());
    if (hold.command.empty()) return UsageError{"'hold' needs a command to run"};
    return hold;
}

Invocation parseHooks(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return UsageError{"'hooks' needs an action: state, install or uninstall"};
    HooksInvocation hooks;
    const auto& action = arguments[1];
    if (action == "state") hooks.action = HooksInvocation::Action::state;
    else if (action == "install") hooks.action = HooksInvocation::Action::install;
    else if (action == "uninstall") hooks.action = HooksInvocation::Action::uninstall;
    else return UsageError{"unknown hooks action '" + action + "'; use state, install or uninstall"};
    if (arguments.size() > 3) return unexpected(arguments, 3);
    if (arguments.size() == 3) {
        hooks.agent = agentIntegrationFromRawValue(arguments[2]);
        if (!hooks.agent) return UsageError{"unknown agent '" + arguments[2] + "'; use one of " + agentList()};
    } else if (hooks.action != HooksInvocation::Action::state) {
        return UsageError{"'hooks " + action + "' needs an agent: one of " + agentList()};
    }
    return hooks;
}

} // namespace

std::string timerURL(long minutes) { return "lumivale://timer?minutes=" + std::to_string(minutes); }

Invocation parseInvocation(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return UsageError{"a command is missing"};
    const auto& verb = arguments[0];
    const auto noMoreThan = [&](std::size_t count) -> std::optional<UsageError> {
        if (arguments.size() > count) return unexpected(arguments, count);
        return std::nullopt;
    };

    if (verb == "help" || verb == "--help" || verb == "-h") return HelpInvocation{};
    if (verb == "--version" || verb == "version") return VersionInvocation{};
    if (verb == "hook") {
        // The agents' command line is fixed by the installed hooks; extra words never make it fail.
        return HookInvocation{arguments.size() > 1 ? std::optional(arguments[1]) : std::nullopt};
    }
    if (verb == "on" || verb == "off" || verb == "toggle") {
        if (auto error = noMoreThan(1)) return *error;
        return CommandInvocation{"lumivale://" + verb};
    }
    if (verb == "timer") {
        if (arguments.size() < 2) return UsageError{"'timer' needs the number of minutes, 1 to 1440"};
        if (auto error = noMoreThan(2)) return *error;
        const auto minutes = parseMinutes(arguments[1]);
        if (!minutes) return UsageError{"'" + arguments[1] + "' is not a number of minutes from 1 to 1440"};
        return CommandInvocation{timerURL(*minutes)};
    }
    if (verb == "auto") {
        if (auto error = noMoreThan(2)) return *error;
        if (arguments.size() == 1) return CommandInvocation{"lumivale://auto"};
        if (arguments[1] == "on" || arguments[1] == "off")
            return CommandInvocation{"lumivale://auto?state=" + arguments[1]};
        return UsageError{"'auto' takes 'on' or 'off', not '" + arguments[1] + "'"};
    }
    if (verb == "status") {
        if (arguments.size() == 2 && arguments[1] == "--json") return StatusInvocation{true};
        if (auto error = noMoreThan(1)) return *error;
        return StatusInvocation{false};
    }
    if (verb == "hold") return parseHold(arguments);
    if (verb == "hooks") return parseHooks(arguments);
    return UsageError{"unknown command '" + verb + "'"};
}

std::string usageText() {
    return "Usage: lumivale <command> [<argument>...]\n"
           "\n"
           "Ask the running Lumivale application to keep this computer awake:\n"
           "  on                       start a session that lasts until it is stopped\n"
           "  off                      stop the session\n"
           "  toggle                   stop an active session, or else start one\n"
           "  timer <minutes>          start a session of 1 to 1440 minutes\n"
           "  auto [on|off]            toggle auto mode, or switch it on or off\n"
           "  status [--json]          show what the application is doing\n"
           "\n"
           "Keep the computer awake yourself, without the application:\n"
           "  hold [--reason <text>] [--simulated-machine <folder>] [--] <command> [<argument>...]\n"
           "                           hold it awake while the command runs; when it ends with\n"
           "                           the lid closed, the computer may go to sleep\n"
           "\n"
           "Coding-agent hooks (agents: claude, codex, gemini, qwen, droid):\n"
           "  hooks state [<agent>]    show whether Lumivale's hooks are installed\n"
           "  hooks install <agent>    add or repair the hooks in the agent's configuration\n"
           "  hooks uninstall <agent>  remove the hooks\n"
           "  hook <agent>             the command the hooks run: reads the agent's hook input on\n"
           "                           standard input and tells the application; prints nothing\n"
           "                           and always exits 0, so it never disturbs the agent\n"
           "\n"
           "  help, --help, -h         show this help\n"
           "  --version                show the version\n"
           "\n"
           "Exit status: 0 success, 1 failure, 2 wrong usage, 3 Lumivale is not running;\n"
           "'hold' exits with the status of its command.\n";
}

} // namespace lumivale::cli
