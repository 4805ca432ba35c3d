#include "LumivaleCore/SessionCoding.h"

#include "LumivaleCore/HoldStatsCoding.h"
#include "LumivaleCore/SessionModeCoding.h"
#include "LumivaleCore/SessionStateCoding.h"

namespace lumivale {

json::Value toJSON(const Session& session, json::DateCoding dates) {
    json::Value object{
        {"mode", toJSON(session.mode, dates)}, {"state", toJSON(session.state)}, {"stats", toJSON(session.stats)}};
    auto date = [&](const char* key, const std::optional<Date>& value) {
        if (value) object[key] = json::encodeDate(value->secondsSince1970, dates);
    };
    date("startedAt", session.startedAt);
    date("holdingSince", session.holdingSince);
    date("lastWatchedProcessSeenAt", session.lastWatchedProcessSeenAt);
    date("lastEvaluatedAt", session.lastEvaluatedAt);
    if (session.batteryUnknownStreak) object["batteryUnknownStreak"] = toJSON(*session.batteryUnknownStreak, dates);
    return object;
}

Session sessionFromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "Session");
    Session session(sessionModeFromJSON(reader.required("mode"), dates));
    session.state = sessionStateFromJSON(reader.required("state"));
    session.stats = holdStatsFromJSON(reader.required("stats"));
    auto date = [&](const char* key) -> std::optional<Date> {
        if (const auto* member = reader.find(key)) return Date{json::decodeDate(*member, dates, key)};
        return std::nullopt;
    };
    session.startedAt = date("startedAt");
    session.holdingSince = date("holdingSince");
    session.lastWatchedProcessSeenAt = date("lastWatchedProcessSeenAt");
    session.lastEvaluatedAt = date("lastEvaluatedAt");
    if (const auto* streak = reader.find("batteryUnknownStreak"))
        session.batteryUnknownStreak = batteryUnknownStreakFromJSON(*streak, dates);
    return session;
}

} // namespace lumivale
