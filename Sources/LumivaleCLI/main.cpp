// The lumivale command-line tool.
#include "LumivaleCLI/CLI.h"
#include "LumivaleCLI/CLIPath.h"
#include "LumivaleCLI/ChildCommand.h"
#include "LumivaleCLI/ExitCode.h"
#include "LumivaleCLI/HelperLeaseService.h"
#include "LumivaleCLI/HookInputReader.h"
#include "LumivaleCLI/HookVerb.h"
#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleIntegrations/AppStateFile.h"
#include "LumivaleXPC/HelperClient.h"
#include "LumivaleXPC/LumivaleLeaseTiming.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/FileSystem/UserHome.h"
#include "Platform/Timers/Clocks.h"

#include <unistd.h>

#include <iostream>

using namespace lumivale;

namespace {

// The helper client answers within this many seconds, or the request fails with a time-out.
constexpr double helperTimeout = 5.0;

int hold(const cli::HoldInvocation& invocation) {
    // Before the helper client starts its thread, which inherits the mask.
    cli::blockHoldSignals();
    HelperClient::Environment helper;
    if (invocation.simulatedMachine) {
        // A demonstration helper: unprivileged, so it is trusted for running as this user.
        helper.socketPath = std::filesystem::path(*invocation.simulatedMachine) / "helper.sock";
        helper.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
    }
    HelperClient client(helperTimeout, false, LumivaleXPCConstants::machServiceName(), std::move(helper));
    cli::HelperLeaseService leases(client);
    cli::HoldEnvironment environment{
        .leases = leases,
        .start = [](const std::vector<std::string>& command) -> std::unique_ptr<cli::RunningCommand> {
            return std::make_unique<cli::ChildCommand>(command);
        },
        .clock = timers::continuousSeconds,
        .pid = static_cast<std::int32_t>(::getpid()),
        .err = std::cerr,
        .ttl = LumivaleLeaseTiming::ttl,
        .renewInterval = LumivaleLeaseTiming::renewInterval,
    };
    return cli::runHold(invocation, environment);
}

} // namespace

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
            .now = [] { return Date{timers::wallSeconds()}; },
            .home = home,
            .toolPath = cli::preferredCLIPath(home, cli::ownExecutablePath()),
            .hold = hold,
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
