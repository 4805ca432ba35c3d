#include "LumivaleCLI/CLI.h"

#include "LumivaleCLI/ExitCode.h"
#include "LumivaleCLI/HookVerb.h"
#include "LumivaleCLI/HooksVerb.h"
#include "LumivaleCLI/StatusText.h"
#include "LumivaleCLI/TerminalSafeJSON.h"
#include "LumivaleCore/VariantCase.h"
#include "LumivaleCore/Version.h"
#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleIntegrations/AppStateReportCoding.h"

namespace lumivale::cli {

namespace {

int postCommand(const CommandInvocation& command, CLIContext& context) {
    switch (AppChannel::postCommand(command.url, context.poster)) {
    case notifications::PostOutcome::delivered:
        return success;
    case notifications::PostOutcome::noReceiver:
        context.err << "lumivale: Lumivale is not running, so nothing received the command\n";
        return notRunning;
    case notifications::PostOutcome::dropped:
        context.err << "lumivale: the command could not be handed to Lumivale; try again\n";
        return failure;
    }
    return failure;
}

int status(const StatusInvocation& invocation, CLIContext& context) {
    const auto report = context.runningAppReport();
    if (!report) {
        context.err << "lumivale: Lumivale is not running\n";
        return notRunning;
    }
    if (invocation.json) context.out << terminalSafeJSON(json::writePretty(toJSON(*report))) << "\n";
    else context.out << statusText(*report, context.now());
    return success;
}

} // namespace

int run(const Invocation& invocation, CLIContext& context) {
    return std::visit(
        Overloaded{
            [&](const HelpInvocation&) {
                context.out << usageText();
                return int(success);
            },
            [&](const VersionInvocation&) {
                context.out << "lumivale " << LumivaleCore::version << "\n";
                return int(success);
            },
            [&](const HookInvocation& hook) {
                runHook(hook.agent, context.readHookInput(), context.poster);
                return int(success);
            },
            [&](const CommandInvocation& command) { return postCommand(command, context); },
            [&](const StatusInvocation& statusInvocation) {
                try {
                    return status(statusInvocation, context);
                } catch (const std::exception& error) {
                    context.err << "lumivale: " << error.what() << "\n";
                    return int(failure);
                }
            },
            [&](const HoldInvocation& hold) { return context.hold(hold); },
            [&](const HooksInvocation& hooks) {
                HooksContext hooksContext{context.home, context.toolPath, context.poster, context.out, context.err};
                return runHooks(hooks, hooksContext);
            },
            [&](const UsageError& error) {
                context.err << "lumivale: " << error.message << "\nRun 'lumivale --help' for the commands.\n";
                return int(usage);
            },
        },
        invocation);
}

} // namespace lumivale::cli
