// The tool's exit statuses; `hold` instead exits with the status of the command it ran.
#pragma once

namespace lumivale::cli {

enum ExitCode : int {
    success = 0,
    failure = 1,
    usage = 2,
    notRunning = 3, // no Lumivale application listens or publishes its state
};

} // namespace lumivale::cli
