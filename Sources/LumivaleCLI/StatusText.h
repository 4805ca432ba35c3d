// The human-readable form of the running application's state report, for `lumivale status`.
// Every text from the file is sanitized before it reaches the terminal, so a working folder cannot
// carry control sequences into it.
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleIntegrations/AppStateReport.h"

#include <string>

namespace lumivale::cli {

// "1 h 5 min", "20 min"; whole minutes, rounded as `roundUp` says.
std::string minutesText(double seconds, bool roundUp);

std::string statusText(const AppStateReport& report, Date now);

} // namespace lumivale::cli
