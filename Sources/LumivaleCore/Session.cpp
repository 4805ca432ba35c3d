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

json::Value Session::toJSON(json::DateCoding dates) const {
    json::Value object{{"mode", mode.toJSON(dates)}, {"state", state.toJSON()}, {"stats", stats.toJSON()}};
    auto date = [&](const char* key, const std::optional<Date>& value) {
        if (value) object[key] = json::encodeDate(value->secondsSince1970, dates);
    };
    date("startedAt", startedAt);
    date("holdingSince", holdingSince);
    date("lastWatchedProcessSeenAt", lastWatchedProcessSeenAt);
    date("lastEvaluatedAt", lastEvaluatedAt);
    if (batteryUnknownStreak) object["batteryUnknownStreak"] = batteryUnknownStreak->toJSON(dates);
    return object;
}

Session Session::fromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "Session");
    Session session(SessionMode::fromJSON(reader.required("mode"), dates));
    session.state = SessionState::fromJSON(reader.required("state"));
    session.stats = HoldStats::fromJSON(reader.required("stats"));
    auto date = [&](const char* key) -> std::optional<Date> {
        if (const auto* member = reader.find(key)) return Date{json::decodeDate(*member, dates, key)};
        return std::nullopt;
    };
    session.startedAt = date("startedAt");
    session.holdingSince = date("holdingSince");
    session.lastWatchedProcessSeenAt = date("lastWatchedProcessSeenAt");
    session.lastEvaluatedAt = date("lastEvaluatedAt");
    if (const auto* streak = reader.find("batteryUnknownStreak"))
        session.batteryUnknownStreak = BatteryUnknownStreak::fromJSON(*streak, dates);
    return session;
}

} // namespace lumivale
