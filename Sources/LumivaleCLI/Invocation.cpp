#include "LumivaleCLI/Invocation.h"

#include "Platform/CommandLine/OptionScan.h"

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
    enum { reason = 1, simulatedMachine };
    static constexpr option options[] = {{"reason", required_argument, nullptr, reason},
                                         {"simulated-machine", required_argument, nullptr, simulatedMachine},
                                         {nullptr, 0, nullptr, 0}};
    HoldInvocation hold;
    OptionScan scan(arguments, options, OptionScan::Order::optionsFirst);
    for (;;) {
        const auto next = scan.next();
        if (std::holds_alternative<OptionScan::End>(next)) break;
        if (const auto* problem = std::get_if<OptionScan::Problem>(&next)) {
            if (problem->kind == OptionScan::Problem::Kind::unknownOption)
                return UsageError{"unknown option '" + problem->argument + "' for 'hold'"};
            return UsageError{problem->id == reason ? "'--reason' needs a text"
                                                    : "'--simulated-machine' needs a folder"};
        }
        const auto& found = std::get<OptionScan::Option>(next);
        (found.id == reason ? hold.reason : hold.simulatedMachine) = found.value;
    }
    hold.command = scan.operands();
    if (hold.command.empty()) return UsageError{"'hold' needs a command to run"};
    return hold;
}

// `status` and its one option, --json.
Invocation parseStatus(const std::vector<std::string>& arguments) {
    static constexpr option options[] = {{"json", no_argument, nullptr, 1}, {nullptr, 0, nullptr, 0}};
    StatusInvocation status;
    OptionScan scan(arguments, options, OptionScan::Order::optionsFirst);
    for (;;) {
        const auto next = scan.next();
        if (std::holds_alternative<OptionScan::End>(next)) break;
        if (const auto* problem = std::get_if<OptionScan::Problem>(&next))
            return UsageError{"unexpected argument '" + problem->argument + "' after 'status'"};
        status.json = true;
    }
    if (const auto operands = scan.operands(); !operands.empty())
        return UsageError{"unexpected argument '" + operands.front() + "' after 'status'"};
    return status;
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
    if (arguments[0].starts_with('-')) {
        // No options come before the command but these, which stand for it.
        enum { version = 1 };
        static constexpr option options[] = {
            {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, version}, {nullptr, 0, nullptr, 0}};
        std::vector<std::string> scanned{"lumivale"};
        scanned.insert(scanned.end(), arguments.begin(), arguments.end());
        OptionScan scan(scanned, options, OptionScan::Order::optionsFirst, "h");
        const auto next = scan.next();
        if (const auto* found = std::get_if<OptionScan::Option>(&next)) {
            if (found->id == 'h') return HelpInvocation{};
            return VersionInvocation{};
        }
        if (const auto* problem = std::get_if<OptionScan::Problem>(&next))
            return UsageError{"unknown command '" + problem->argument + "'"};
        if (arguments[0] != "--") return UsageError{"unknown command '" + arguments[0] + "'"};
        // The command follows "--".
        const auto rest = scan.operands();
        if (rest.empty()) return UsageError{"a command is missing"};
        return parseInvocation(rest);
    }
    const auto& verb = arguments[0];
    const auto noMoreThan = [&](std::size_t count) -> std::optional<UsageError> {
        if (arguments.size() > count) return unexpected(arguments, count);
        return std::nullopt;
    };

    if (verb == "help") return HelpInvocation{};
    if (verb == "version") return VersionInvocation{};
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
    if (verb == "status") return parseStatus(arguments);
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
