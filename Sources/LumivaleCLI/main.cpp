// The lumivale command-line tool.
#include "LumivaleCLI/CLI.h"
#include "LumivaleCLI/CLIPath.h"
#include "LumivaleCLI/ExitCode.h"
#include "LumivaleCLI/HookInputReader.h"
#include "LumivaleCLI/HookVerb.h"
#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleIntegrations/AppStateFile.h"
#include "LumivaleIntegrations/FileSystem.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

using namespace lumivale;

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto invocation = cli::parseInvocation(arguments);

    // The agents' hook runs on every agent event: the shortest path, silent, and always 0.
    if (const auto* hook = std::get_if<cli::HookInvocation>(&invocation)) {
        try {
            const auto poster = AppChannel::livePoster();
            cli::runHook(hook->agent, cli::readHookInput(STDIN_FILENO), *poster);
        } catch (...) {
        }
        return cli::success;
    }

    try {
        const auto poster = AppChannel::livePoster();
        const auto home = currentUserHome();
        cli::CLIContext context{
            .out = std::cout,
            .err = std::cerr,
            .poster = *poster,
            .readHookInput = [] { return cli::readHookInput(STDIN_FILENO); },
            .runningAppReport =
                [] {
                    return AppStateFile::runningAppReport(AppStateFile::defaultURL(),
                                                          [](pid_t pid) { return AppStateFile::isAppProcess(pid); });
                },
            .now =
                [] {
                    const auto now = std::chrono::system_clock::now().time_since_epoch();
                    return Date{std::chrono::duration<double>(now).count()};
                },
            .home = home,
            .toolPath = cli::preferredCLIPath(home, cli::ownExecutablePath()),
            .hold =
                [](const cli::HoldInvocation&) {
                    std::cerr << "lumivale: 'hold' is not available in this build\n";
                    return int(cli::failure);
                },
        };
        const int status = cli::run(invocation, context);
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "lumivale: cannot write the output\n";
            return cli::failure;
        }
        return status;
    } catch (const std::exception& error) {
        std::cerr << "lumivale: " << error.what() << "\n";
        return cli::failure;
    }
}
