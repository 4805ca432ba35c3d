#include "LumivaleHelperKit/HelperDaemonOptions.h"

#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CommandLine/OptionScan.h"

#include <array>
#include <string_view>

namespace lumivale {

namespace {

enum class Option { check = 1, help = 'h', simulatedMachine = 2, socket, clientExecutable };

constexpr option options[] = {
    {"check", no_argument, nullptr, static_cast<int>(Option::check)},
    {"help", no_argument, nullptr, static_cast<int>(Option::help)},
    {"simulated-machine", required_argument, nullptr, static_cast<int>(Option::simulatedMachine)},
    {"socket", required_argument, nullptr, static_cast<int>(Option::socket)},
    {"client-executable", required_argument, nullptr, static_cast<int>(Option::clientExecutable)},
    {nullptr, 0, nullptr, 0},
};

std::string_view nameOf(int id) {
    for (const auto& entry : options)
        if (entry.name != nullptr && entry.val == id) return entry.name;
    return {};
}

std::optional<HelperDaemonUsageError> apply(HelperDaemonOptions& parsed, Option option, const std::string& value) {
    switch (option) {
    case Option::check:
        parsed.check = true;
        break;
    case Option::help:
        parsed.help = true;
        break;
    case Option::simulatedMachine:
        if (value.empty()) return HelperDaemonUsageError{"--simulated-machine needs a folder"};
        parsed.simulatedMachine = value;
        break;
    case Option::socket:
        if (value.empty()) return HelperDaemonUsageError{"--socket needs a path"};
        parsed.socketPath = value;
        break;
    case Option::clientExecutable: {
        const auto equals = value.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
            return HelperDaemonUsageError{"--client-executable needs IDENTIFIER=PATH, got \"" + value + "\""};
        const std::string identifier = value.substr(0, equals);
        const std::filesystem::path path = value.substr(equals + 1);
        if (identifier != LumivaleXPCConstants::appBundleID() && identifier != LumivaleXPCConstants::cliIdentifier())
            return HelperDaemonUsageError{"--client-executable: \"" + identifier + "\" is not a client identifier (" +
                                          LumivaleXPCConstants::appBundleID() + " or " +
                                          LumivaleXPCConstants::cliIdentifier() + ")"};
        if (!path.is_absolute())
            return HelperDaemonUsageError{"--client-executable: \"" + path.string() + "\" is not an absolute path"};
        parsed.clientExecutables[identifier] = path;
        break;
    }
    }
    return std::nullopt;
}

} // namespace

std::variant<HelperDaemonOptions, HelperDaemonUsageError>
parseHelperDaemonArguments(const std::vector<std::string>& arguments) {
    HelperDaemonOptions parsed;
    std::vector<std::string> scanned{"lumivale-helper"};
    scanned.insert(scanned.end(), arguments.begin(), arguments.end());
    OptionScan scan(scanned, options, OptionScan::Order::mixed, "h");
    for (;;) {
        const auto next = scan.next();
        if (std::holds_alternative<OptionScan::End>(next)) return parsed;
        if (const auto* problem = std::get_if<OptionScan::Problem>(&next)) {
            if (problem->kind == OptionScan::Problem::Kind::missingValue)
                return HelperDaemonUsageError{"--" + std::string(nameOf(problem->id)) + " needs a value"};
            continue; // the service manager's, or anyone's: not ours to refuse
        }
        const auto& found = std::get<OptionScan::Option>(next);
        if (auto error = apply(parsed, static_cast<Option>(found.id), found.value.value_or(std::string())))
            return *error;
    }
}

std::string helperDaemonUsage() {
    return "Usage: LumivaleHelper [--check] [--simulated-machine DIR] [--socket PATH]\n"
           "                      [--client-executable IDENTIFIER=PATH]...\n"
           "\n"
           "The privileged helper: keeps the machine awake while clients hold leases, and lets it sleep\n"
           "safely again. Installed, it runs as root under systemd without arguments.\n"
           "\n"
           "  --check             print the version, the client requirement and one power reading, then\n"
           "                      exit (0, or 78 when the requirement is not valid); changes nothing\n"
           "  --simulated-machine DIR\n"
           "                      run against the simulated machine in DIR (made with lumivale-simctl)\n"
           "                      instead of this machine, so no root rights are needed; clients are\n"
           "                      trusted when their executable belongs to this user\n"
           "  --socket PATH       listen on PATH (its folder must belong to this user and be writable by\n"
           "                      no one else); default DIR/helper.sock with a simulated machine, else\n"
           "                      /run/" +
           LumivaleXPCConstants::machServiceName() +
           "/helper.sock\n"
           "  --client-executable IDENTIFIER=PATH\n"
           "                      accept clients running PATH as the application (" +
           LumivaleXPCConstants::appBundleID() + ")\n" + "                      or the command-line tool (" +
           LumivaleXPCConstants::cliIdentifier() +
           ") instead of the\n"
           "                      installed executable; may be repeated\n"
           "  --help              show this text\n"
           "\n"
           "Exit status: 0 after --check passed or after SIGTERM/SIGINT, 78 for a bad configuration.\n";
}

} // namespace lumivale
