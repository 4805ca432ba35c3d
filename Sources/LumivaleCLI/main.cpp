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
#include "Platform/FileSystem/UserFolders.h"
#include "Platform/Timers/Clocks.h"

#include <unistd.h>

#include <ext/stdio_sync_filebuf.h>

#include <cstdio>
#include <ostream>

using namespace lumivale;

namespace {

// The standard output and error as streams over the C library's, as std::cout and std::cerr are,
// made only by the paths that print: the stream library's own start-up (<iostream>) sets up its
// locales in every process, which made each agent hook run a fifth slower.
struct StandardStreams {
    StandardStreams() { err.setf(std::ios::unitbuf); }
    __gnu_cxx::stdio_sync_filebuf<char> outBuffer{stdout};
    __gnu_cxx::stdio_sync_filebuf<char> errBuffer{stderr};
    std::ostream out{&outBuffer};
    std::ostream err{&errBuffer};
};

// The helper client answers within this many seconds, or the request fails with a time-out.
constexpr double helperTimeout = 5.0;

int hold(const cli::HoldInvocation& invocation, std::ostream& err) {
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
        .err = err,
        .ttl = LumivaleLeaseTiming::ttl,
        .renewInterval = LumivaleLeaseTiming::renewInterval,
    };
    return cli::runHold(invocation, environment);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto invocation = cli::parseInvocation(arguments);
    // The user's folders, read once from the environment.
    const auto folders = UserFolders::fromEnvironment();

    // The agents' hook runs on every agent event: the shortest path, silent, and always 0.
    if (const auto* hook = std::get_if<cli::HookInvocation>(&invocation)) {
        try {
            const auto poster = AppChannel::poster(folders);
            cli::runHook(hook->agent, cli::readHookInput(STDIN_FILENO), *poster);
        } catch (...) {
        }
        return cli::success;
    }

    StandardStreams streams;
    try {
        const auto poster = AppChannel::poster(folders);
        const auto& home = folders.home;
        cli::CLIContext context{
            .out = streams.out,
            .err = streams.err,
            .poster = *poster,
            .readHookInput = [] { return cli::readHookInput(STDIN_FILENO); },
            .runningAppReport =
                [&folders] {
                    return AppStateFile::runningAppReport(AppStateFile::location(folders),
                                                          [](pid_t pid) { return AppStateFile::isAppProcess(pid); });
                },
            .now = [] { return Date{timers::wallSeconds()}; },
            .home = home,
            .toolPath = cli::preferredCLIPath(home, cli::ownExecutablePath()),
            .hold = [&streams](const cli::HoldInvocation& holdInvocation) { return hold(holdInvocation, streams.err); },
        };
        const int status = cli::run(invocation, context);
        streams.out.flush();
        if (!streams.out) {
            streams.err << "lumivale: cannot write the output\n";
            return cli::failure;
        }
        return status;
    } catch (const std::exception& error) {
        streams.err << "lumivale: " << error.what() << "\n";
        return cli::failure;
    }
}
