#include "LumivaleHelperKit/HelperDaemonOptions.h"

#include "LumivaleXPC/LumivaleXPCConstants.h"

#include <array>
#include <string_view>

namespace lumivale {

namespace {

enum class Option { check, help, simulatedMachine, socket, clientExecutable };

struct OptionInfo {
    Option option;
    std::string_view name;
    bool takesValue;
};

constexpr std::array<OptionInfo, 6> options{{
    {Option::check, "--check", false},
    {Option::help, "--help", false},
    {Option::help, "-h", false},
    {Option::simulatedMachine, "--simulated-machine", true},
    {Option::socket, "--socket", true},
    {Option::clientExecutable, "--client-executable", true},
}};

// "--name value" or "--name=value".
const OptionInfo* match(std::string_view argument, std::optional<std::string>& inlineValue) {
    for (const auto& info : options) {
        if (argument == info.name) return &info;
        if (info.takesValue && argument.size() > info.name.size() && argument.starts_with(info.name) &&
            argument[info.name.size()] == '=') {
            inlineValue = std::string(argument.substr(info.name.size() + 1));
            return &info;
        }
    }
    return nullptr;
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
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::optional<std::string> value;
        const OptionInfo* info = match(arguments[i], value);
        if (!info) continue;
        if (info->takesValue && !value) {
            if (i + 1 >= arguments.size()) return HelperDaemonUsageError{std::string(info->name) + " needs a value"};
            value = arguments[++i];
        }
        if (auto error = apply(parsed, info->option, value.value_or(std::string()))) return *error;
    }
    return parsed;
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
