// What the tray panel derives from the controller's state by fixed rules: the quick-timer preset
// shown as selected, and the agent sessions and watched programs of its auto-mode section.
#pragma once

#include "LumivaleCore/AgentActivity.h"
#include "LumivaleCore/Date.h"
#include "LumivaleCore/SessionMode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::MenuPresentation {

struct AgentRow {
    std::string id;                    // agent + "/" + session identifier
    std::string agent;                 // as the agent reported it
    std::optional<std::string> folder; // last component of the working folder
    bool working = false;
    friend bool operator==(const AgentRow&, const AgentRow&) = default;
};

struct AutoActivity {
    std::vector<AgentRow> rows;
    std::int64_t more = 0; // sessions cut off by the row limit
    std::vector<std::string> processes;
    bool isEmpty() const { return rows.empty() && processes.empty(); }
    friend bool operator==(const AutoActivity&, const AutoActivity&) = default;
};

// Not active: the stored preset. Timed: its planned length in whole minutes (halves away from
// zero) when that is a positive preset, else none. Manual: 0 (the unlimited preset). Auto or a
// command: the stored preset.
std::optional<std::int64_t> timerSelection(const SessionMode& mode, std::optional<Date> startedAt, bool isActive,
                                           std::optional<std::int64_t> stored,
                                           const std::vector<std::int64_t>& presets);

// Sessions with an event less than `staleTimeout` ago (a future one always), working ones first,
// then the latest event first, stable; at most `limit` rows. Processes: the running watched
// programs that are not hook-reporting agents.
AutoActivity autoActivity(const std::vector<AgentActivity>& sessions, const std::vector<std::string>& runningProcesses,
                          const std::vector<std::string>& hookAgents, Date now, double staleTimeout,
                          std::int64_t limit);

} // namespace lumivale::MenuPresentation
