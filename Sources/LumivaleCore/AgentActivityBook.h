// The application's table of coding-agent sessions, fed by hook events, bounded to 64 sessions,
// and the pacing of the notice that a hook started a session.
#pragma once

#include "LumivaleCore/AgentActivity.h"
#include "LumivaleCore/AgentEvent.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace lumivale {

class AgentActivityBook {
public:
    static constexpr std::size_t capacity = 64;
    static constexpr double retention = 86400;
    // At most one notice of a session started by a hook per this many seconds.
    static constexpr double hookStartNoticeInterval = 900;

    // Insertion order.
    const std::vector<AgentActivity>& sessions() const { return sessions_; }

    // "ended" removes the session; "working" and "heartbeat" mark it working; "started" and "idle"
    // mark it idle. A new session is appended; beyond 64 the ones with the earliest last event go.
    void apply(const AgentEvent& event, Date now);

    // The same for an event of an untrusted sender, whose sessions must not push working ones out:
    // a new session finding the book full takes the place of the idle one silent the longest (the
    // first of equals; working means active under `staleTimeout`) among those not `spared`.
    // Returns false, with nothing changed, when every session is working or spared.
    [[nodiscard]] bool applyKeepingWorking(const AgentEvent& event, Date now, double staleTimeout,
                                           const std::function<bool(const AgentActivity&)>& spared = {});

    // Whether the notice that a hook started a session may be shown now, counting it as shown:
    // true at most once per hookStartNoticeInterval. A notice time in the future (the clock went
    // back) also holds the next one off.
    [[nodiscard]] bool takeHookStartNotice(Date now);

    // Removes sessions whose last event is more than a day old; future ones stay.
    void prune(Date now);

    std::vector<AgentActivity> active(Date now, double staleTimeout) const;

    friend bool operator==(const AgentActivityBook&, const AgentActivityBook&) = default;

private:
    std::vector<AgentActivity> sessions_;
    std::optional<Date> lastHookStartNotice_;
};

} // namespace lumivale
