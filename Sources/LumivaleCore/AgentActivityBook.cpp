#include "LumivaleCore/AgentActivityBook.h"

#include <algorithm>

namespace lumivale {

void AgentActivityBook::apply(const AgentEvent& event, Date now) {
    const auto found = std::find_if(sessions_.begin(), sessions_.end(), [&](const AgentActivity& session) {
        return session.agent == event.agent && session.sessionID == event.sessionID;
    });
    if (event.kind == AgentEventKind::ended) {
        if (found != sessions_.end()) sessions_.erase(found);
        return;
    }
    const bool working = event.kind == AgentEventKind::working || event.kind == AgentEventKind::heartbeat;
    const AgentState state = working ? AgentState::working : AgentState::idle;

    if (found != sessions_.end()) {
        found->state = state;
        found->lastEvent = now;
        if (event.cwd) found->cwd = event.cwd;
        return;
    }
    sessions_.push_back(AgentActivity{event.agent, event.sessionID, event.cwd, state, now, now});
    while (sessions_.size() > capacity) {
        // min_element keeps the first of equal elements, so on equal times the earlier entry goes.
        const auto oldest =
            std::min_element(sessions_.begin(), sessions_.end(),
                             [](const AgentActivity& a, const AgentActivity& b) { return a.lastEvent < b.lastEvent; });
        sessions_.erase(oldest);
    }
}

bool AgentActivityBook::applyKeepingWorking(const AgentEvent& event, Date now, double staleTimeout,
                                            const std::function<bool(const AgentActivity&)>& spared) {
    const bool known = std::any_of(sessions_.begin(), sessions_.end(), [&](const AgentActivity& session) {
        return session.agent == event.agent && session.sessionID == event.sessionID;
    });
    if (!known && event.kind != AgentEventKind::ended && sessions_.size() >= capacity) {
        const AgentActivity* evict = nullptr;
        for (const auto& session : sessions_)
            if (!session.isActive(now, staleTimeout) && !(spared && spared(session)) &&
                (!evict || session.lastEvent < evict->lastEvent))
                evict = &session;
        if (!evict) return false;
        apply(AgentEvent{.agent = evict->agent, .sessionID = evict->sessionID, .kind = AgentEventKind::ended}, now);
    }
    apply(event, now);
    return true;
}

bool AgentActivityBook::takeHookStartNotice(Date now) {
    if (lastHookStartNotice_ && now - *lastHookStartNotice_ < hookStartNoticeInterval) return false;
    lastHookStartNotice_ = now;
    return true;
}

void AgentActivityBook::prune(Date now) {
    std::erase_if(sessions_, [&](const AgentActivity& session) { return now - session.lastEvent > retention; });
}

std::vector<AgentActivity> AgentActivityBook::active(Date now, double staleTimeout) const {
    std::vector<AgentActivity> result;
    std::copy_if(sessions_.begin(), sessions_.end(), std::back_inserter(result),
                 [&](const AgentActivity& session) { return session.isActive(now, staleTimeout); });
    return result;
}

} // namespace lumivale
