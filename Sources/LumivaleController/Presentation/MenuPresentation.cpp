#include "LumivaleController/Presentation/MenuPresentation.h"

#include "LumivaleController/Presentation/LastPathComponent.h"

#include <algorithm>
#include <cmath>

namespace lumivale::MenuPresentation {

std::optional<std::int64_t> timerSelection(const SessionMode& mode, std::optional<Date> startedAt, bool isActive,
                                           std::optional<std::int64_t> stored,
                                           const std::vector<std::int64_t>& presets) {
    if (!isActive) return stored;
    if (const auto* timed = std::get_if<SessionMode::Timed>(&mode.value)) {
        if (!startedAt) return std::nullopt;
        const double minutes = std::round((timed->until - *startedAt) / 60); // halves away from zero
        if (!std::isfinite(minutes) || minutes <= 0 || minutes > 1e15) return std::nullopt;
        const auto whole = static_cast<std::int64_t>(minutes);
        if (std::find(presets.begin(), presets.end(), whole) == presets.end()) return std::nullopt;
        return whole;
    }
    if (std::holds_alternative<SessionMode::Manual>(mode.value)) return 0;
    return stored;
}

AutoActivity autoActivity(const std::vector<AgentActivity>& sessions, const std::vector<std::string>& runningProcesses,
                          const std::vector<std::string>& hookAgents, Date now, double staleTimeout,
                          std::int64_t limit) {
    struct Marked {
        const AgentActivity* session;
        bool working;
    };
    std::vector<Marked> recent;
    for (const auto& session : sessions)
        if (now - session.lastEvent < staleTimeout) recent.push_back({&session, session.isActive(now, staleTimeout)});
    std::stable_sort(recent.begin(), recent.end(), [](const Marked& a, const Marked& b) {
        if (a.working != b.working) return a.working;
        return a.session->lastEvent > b.session->lastEvent;
    });

    AutoActivity activity;
    const auto shown =
        static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(recent.size())));
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& session = *recent[i].session;
        std::optional<std::string> folder;
        if (session.cwd) folder = lastPathComponent(*session.cwd);
        activity.rows.push_back({session.id(), session.agent, std::move(folder), recent[i].working});
    }
    activity.more = std::max<std::int64_t>(0, static_cast<std::int64_t>(recent.size()) - limit);
    for (const auto& process : runningProcesses)
        if (std::find(hookAgents.begin(), hookAgents.end(), process) == hookAgents.end())
            activity.processes.push_back(process);
    return activity;
}

} // namespace lumivale::MenuPresentation
