// The application's table of coding-agent sessions, fed by hook events, bounded to 64 sessions.
#pragma once

#include "LumivaleCore/AgentActivity.h"
#include "LumivaleCore/AgentEvent.h"

#include <cstddef>
#include <vector>

namespace lumivale {

class AgentActivityBook {
public:
    static constexpr std::size_t capacity = 64;
    static constexpr double retention = 86400;

    // Insertion order.
    const std::vector<AgentActivity>& sessions() const { return sessions_; }

    // "ended" removes the session; "working" and "heartbeat" mark it working; "started" and "idle"
    // mark it idle. A new session is appended; beyond 64 the ones with the earliest last event go.
    void apply(const AgentEvent& event, Date now);

    // Removes sessions whose last event is more than a day old; future ones stay.
    void prune(Date now);

    std::vector<AgentActivity> active(Date now, double staleTimeout) const;

    friend bool operator==(const AgentActivityBook&, const AgentActivityBook&) = default;

private:
    std::vector<AgentActivity> sessions_;
};

} // namespace lumivale
