#include "LumivaleCore/Session.h"

namespace lumivale {

void Session::start(Date at) {
    if (!state.isIdle()) return;
    startedAt = at;
    lastEvaluatedAt = at;
    if (mode.isAuto()) {
        state = SessionState::armed();
        return;
    }
    state = SessionState::holding();
    holdingSince = at;
    stats = HoldStats{};
}

std::optional<SessionLogEntry> Session::finishedHold(const SessionEndReason& reason, Date at) const {
    if (!holdingSince) return std::nullopt;
    return SessionLogEntry{*holdingSince, at, mode.kind(), reason, stats.minBatteryPercent, stats.peakThermal};
}

std::optional<SessionLogEntry> Session::end(SessionEndReason reason, Date at) {
    if (state.endReason()) return std::nullopt;
    std::optional<SessionLogEntry> entry;
    if (state.isHolding()) entry = finishedHold(reason, at);
    state = SessionState::ended(std::move(reason));
    return entry;
}

std::optional<SessionLogEntry> Session::rearm(SessionEndReason reason, Date at) {
    auto entry = finishedHold(reason, at);
    state = SessionState::armed();
    holdingSince.reset();
    return entry;
}

void Session::shiftElapsedAnchors(double delta) {
    if (holdingSince) *holdingSince += delta;
    if (lastWatchedProcessSeenAt) *lastWatchedProcessSeenAt += delta;
    if (batteryUnknownStreak) batteryUnknownStreak->since += delta;
}

} // namespace lumivale
