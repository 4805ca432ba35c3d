#include "LumivaleCLITests/ToolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumivale::testing {

namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace

ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& standardInput,
                const std::vector<std::string>& environment, const std::filesystem::path& scratch) {
    const auto outFile = scratch / "tool.out";
    const auto errFile = scratch / "tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, standardInput.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> argumentStorage{LUMIVALE_CLI_PATH};
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (auto& argument : argumentStorage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentStorage = environment;
    for (auto& variable : environmentStorage) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, LUMIVALE_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " LUMIVALE_CLI_PATH);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(outFile), contents(errFile)};
}

} // namespace lumivale::testing
