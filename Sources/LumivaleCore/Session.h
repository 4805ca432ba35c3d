// One keep-awake session. Manual, timed and command sessions hold from start to end; an auto
// session alternates between armed and holding. Only these operations and the session engine
// change its fields.
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleCore/HoldStats.h"
#include "LumivaleCore/SessionLogEntry.h"
#include "LumivaleCore/SessionMode.h"
#include "LumivaleCore/SessionState.h"

#include <optional>

namespace lumivale {

struct Session {
    SessionMode mode;
    SessionState state = SessionState::idle();
    std::optional<Date> startedAt;
    std::optional<Date> holdingSince;             // start of the current or, after `end`, the last hold
    std::optional<Date> lastWatchedProcessSeenAt; // last evaluation with auto-mode demand
    HoldStats stats;
    std::optional<BatteryUnknownStreak> batteryUnknownStreak;
    std::optional<Date> lastEvaluatedAt;

    explicit Session(SessionMode sessionMode) : mode(std::move(sessionMode)) {}

    // Only from idle: auto mode arms, every other mode starts holding.
    void start(Date at);

    // Ends the session (the first reason stays); returns the finished hold when it was holding.
    std::optional<SessionLogEntry> end(SessionEndReason reason, Date at);

    // Back to armed, returning the finished hold if one was running; stats stay until the next hold.
    std::optional<SessionLogEntry> rearm(SessionEndReason reason, Date at);

    // Moves the elapsed-time anchors (hold start, last demand, unknown-battery streak) by `delta`
    // seconds after the wall clock stepped back, so elapsed times continue where they stood.
    void shiftElapsedAnchors(double delta);

    friend bool operator==(const Session&, const Session&) = default;

private:
    std::optional<SessionLogEntry> finishedHold(const SessionEndReason& reason, Date at) const;
};

} // namespace lumivale
