// The helper daemon's command line. Installed, it runs without arguments against the machine and
// listens at /run/<service name>/helper.sock; the options below let it run unprivileged against a
// simulated machine (tests, demonstrations) or on another socket.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumivale {

struct HelperDaemonOptions {
    bool check = false; // --check: print the self-test and exit
    bool help = false;  // --help
    // --simulated-machine DIR: read and change the machine in DIR (see lumivale-simctl) instead of
    // the real one; clients are then trusted when their executable belongs to this user.
    std::optional<std::filesystem::path> simulatedMachine;
    // --socket PATH: listen here. Default: DIR/helper.sock with a simulated machine, otherwise the
    // installed service's socket.
    std::optional<std::filesystem::path> socketPath;
    // --client-executable IDENTIFIER=PATH: the executable that carries a client signing identifier
    // (the application's or the command-line tool's), in place of the installed one.
    std::map<std::string, std::filesystem::path, std::less<>> clientExecutables;

    friend bool operator==(const HelperDaemonOptions&, const HelperDaemonOptions&) = default;
};

// A command line the daemon cannot run with; the text says why.
struct HelperDaemonUsageError {
    std::string message;
    friend bool operator==(const HelperDaemonUsageError&, const HelperDaemonUsageError&) = default;
};

// `arguments` excludes the program name. Arguments the daemon does not know are ignored, as the
// service manager may pass its own.
std::variant<HelperDaemonOptions, HelperDaemonUsageError>
parseHelperDaemonArguments(const std::vector<std::string>& arguments);

std::string helperDaemonUsage();

} // namespace lumivale
