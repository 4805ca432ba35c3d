// What the running application publishes in state.json for the command-line tool: its process, the
// session's status, mode and timing, the helper lease, the watched processes found running and the
// coding-agent sessions it knows.
#pragma once

#include "LumivaleCore/AgentActivity.h"
#include "LumivaleCore/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {

struct AppStateReport {
    std::int32_t pid = 0;
    Date updatedAt;
    std::string status;                   // "holding", "armed", "idle", "ended" or "helperMissing"
    std::optional<std::string> mode;      // the session's mode kind; absent when idle
    std::optional<std::string> endReason; // when the status is "ended"
    std::optional<Date> holdingSince;     // start of the current or last hold
    std::optional<double> remaining;      // seconds until the earliest scheduled end
    bool holdingLease = false;
    std::vector<std::string> watchedProcessesRunning;
    std::vector<std::string> hookIntegratedAgents;
    std::vector<AgentActivity> agents;

    // Equal once updatedAt is ignored.
    bool sameContent(const AppStateReport& other) const;

    friend bool operator==(const AppStateReport&, const AppStateReport&) = default;
};

} // namespace lumivale
