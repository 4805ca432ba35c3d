/*
 * Drives a session through its states with times passed in by the caller, then checks the JSON
 * forms of reasons, modes, states and the whole record. Starting leads from idle to holding, or to
 * armed in automatic mode. Ending hands back a log entry only if a hold was running, and an ended
 * session ignores later calls to start or end.
 */
#include "LumivaleCore/Session.h"
#include "LumivaleCore/SessionCoding.h"
#include "LumivaleCore/SessionEndReasonCoding.h"
#include "LumivaleCore/SessionModeCoding.h"
#include "LumivaleCore/SessionStateCoding.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

// Times below are offsets from this one, so expected values can be read off directly.
const Date T{1000};

TEST(Session, StartHoldsOrArmsOnlyFromIdle) {
    Session manual(SessionMode::manual());
    manual.start(T);
    EXPECT_EQ(manual.state, SessionState::holding());
    EXPECT_EQ(manual.holdingSince, T);
    EXPECT_EQ(manual.stats, HoldStats{});
    // The session has left idle, so this start is ignored and startedAt stays T, not T + 50.
    manual.start(T + 50);
    EXPECT_EQ(manual.startedAt, T);

    Session automatic(SessionMode::automatic());
    automatic.start(T);
    EXPECT_EQ(automatic.state, SessionState::armed());
    // An armed session is waiting and holds nothing yet, so there is no start of a hold to record.
    EXPECT_EQ(automatic.holdingSince, std::nullopt);
    EXPECT_EQ(automatic.lastEvaluatedAt, T);

    Session ended(SessionMode::manual());
    // Ending straight from idle is allowed and final: the start that follows must not revive the
    // session.
    ended.end(SessionEndReason::userStopped(), T);
    ended.start(T);
    EXPECT_EQ(ended.state, SessionState::ended(SessionEndReason::userStopped()));
}

TEST(Session, EndReturnsTheHoldOnceAndKeepsTheFirstReason) {
    Session session(SessionMode::whileCommand("token"));
    session.start(T);
    // Set by hand so that the entry can be seen to take its battery and thermal values from the
    // stats.
    session.stats = HoldStats{42, ThermalLevel::fair};
    const auto entry = session.end(SessionEndReason::userStopped(), T + 60);
    ASSERT_TRUE(entry);
    // The entry keeps only the kind of mode; the command's token does not go into the log.
    EXPECT_EQ(*entry, (SessionLogEntry{T, T + 60, SessionModeKind::command, SessionEndReason::userStopped(), 42,
                                       ThermalLevel::fair}));
    EXPECT_EQ(session.holdingSince, T); // the last hold's values stay
    EXPECT_EQ(session.stats.minBatteryPercent, 42);
    // A second end returns nothing and keeps the first reason, so a caller that ends twice cannot
    // log the same hold twice.
    EXPECT_EQ(session.end(SessionEndReason::helperLost(), T + 70), std::nullopt);
    EXPECT_EQ(session.state, SessionState::ended(SessionEndReason::userStopped()));

    Session armed(SessionMode::automatic());
    armed.start(T);
    // An armed session never held, so there is nothing to log, yet it still becomes ended.
    EXPECT_EQ(armed.end(SessionEndReason::userStopped(), T + 1), std::nullopt);
    EXPECT_EQ(armed.state, SessionState::ended(SessionEndReason::userStopped()));
}

TEST(Session, RearmAndAnchorShift) {
    Session session(SessionMode::automatic());
    session.start(T);
    // With no hold running, rearm has no entry to return and the session stays armed.
    EXPECT_EQ(session.rearm(SessionEndReason::autoIdle(), T + 5), std::nullopt);
    EXPECT_EQ(session.state, SessionState::armed());

    Session timed(SessionMode::timed(T + 3600));
    timed.start(T);
    // Each anchor gets its own offset so that its shift shows separately: by -100, T + 10 becomes
    // T - 90 and T + 20 becomes T - 80.
    timed.lastWatchedProcessSeenAt = T + 10;
    timed.batteryUnknownStreak = BatteryUnknownStreak{T + 20, 2};
    timed.shiftElapsedAnchors(-100);
    EXPECT_EQ(timed.holdingSince, T - 100);
    EXPECT_EQ(timed.lastWatchedProcessSeenAt, T - 90);
    EXPECT_EQ(timed.batteryUnknownStreak->since, T - 80);
    // The start, the last evaluation and the deadline are not elapsed-time anchors, so the shift
    // must leave them alone.
    EXPECT_EQ(timed.startedAt, T);
    EXPECT_EQ(timed.lastEvaluatedAt, T);
    EXPECT_EQ(timed.mode.timedUntil(), T + 3600);
    Session noAnchors(SessionMode::automatic());
    // Unset anchors must stay unset; a shift that filled one in would break equality with a new
    // session.
    noAnchors.shiftElapsedAnchors(-100);
    EXPECT_EQ(noAnchors, Session(SessionMode::automatic()));
}

TEST(SessionEndReason, IdentityAndSafetyStops) {
    EXPECT_TRUE(SessionEndReason::batteryFloor(50).isSafetyStop());
    EXPECT_FALSE(SessionEndReason::autoIdle().isSafetyStop());
    // A failing exit code is still an ordinary end of the command, not a safety stop.
    EXPECT_FALSE(SessionEndReason::commandFinished(-1).isSafetyStop());
    EXPECT_TRUE(SessionEndReason::error("x").isSafetyStop());
    // The id names only the kind of reason, while equality also compares the value it carries.
    EXPECT_EQ(SessionEndReason::thermal(ThermalLevel::critical).id(), "thermal");
    EXPECT_NE(SessionEndReason::batteryFloor(10), SessionEndReason::batteryFloor(11));
}

TEST(SessionEndReason, JSONForms) {
    // A reason is an object with one key for its kind. Unnamed values go under "_0", named ones
    // such as exitCode under their own name, and a reason without values holds an empty object.
    const std::pair<SessionEndReason, const char*> forms[] = {
        {SessionEndReason::userStopped(), R"({"userStopped":{}})"},
        {SessionEndReason::batteryFloor(15), R"({"batteryFloor":{"_0":15}})"},
        {SessionEndReason::thermal(ThermalLevel::serious), R"({"thermal":{"_0":"serious"}})"},
        {SessionEndReason::commandFinished(3), R"({"commandFinished":{"exitCode":3}})"},
        {SessionEndReason::error("boom"), R"({"error":{"_0":"boom"}})"},
    };
    for (const auto& [reason, text] : forms) {
        EXPECT_EQ(json::writeCompact(toJSON(reason)), text);
        EXPECT_EQ(sessionEndReasonFromJSON(json::parse(text)), reason) << text;
    }
    // An unknown extra key is ignored, but two known reasons in one object are ambiguous and
    // throw, as the first text below shows.
    EXPECT_EQ(sessionEndReasonFromJSON(json::parse(R"({"batteryFloor":{"_0":15},"note":1})")),
              SessionEndReason::batteryFloor(15));
    // The last exit code is 2^32, which does not fit in 32 bits; it must be refused, not wrapped
    // round to 0.
    for (const char* bad : {R"({"userStopped":{},"autoIdle":{}})", "{}", R"({"stopped":{}})", R"({"batteryFloor":{}})",
                            R"({"batteryFloor":{"_0":"15"}})", R"({"thermal":{"_0":"hot"}})", R"({"userStopped":3})",
                            R"({"commandFinished":{"exitCode":4294967296}})"})
        EXPECT_THROW(sessionEndReasonFromJSON(json::parse(bad)), json::DecodingError) << bad;
}

TEST(Session, JSONRoundTripOfTheWholeRecord) {
    Session session(SessionMode::timed(T + 60));
    session.start(T);
    // Filled in so that the round trip also covers an optional field, next to an ended state that
    // carries a value.
    session.batteryUnknownStreak = BatteryUnknownStreak{T, 2};
    session.end(SessionEndReason::thermal(ThermalLevel::critical), T + 5);
    const auto dates = json::DateCoding::secondsSince1970;
    EXPECT_EQ(sessionFromJSON(toJSON(session, dates), dates), session);
    EXPECT_EQ(json::writeCompact(toJSON(SessionMode::whileCommand("t"), dates)), R"({"whileCommand":{"token":"t"}})");
    EXPECT_EQ(json::writeCompact(toJSON(SessionState::armed())), R"({"armed":{}})");
    // Matching is case-sensitive, and an unknown name gives an empty result instead of throwing.
    EXPECT_EQ(sessionModeKindFromRawValue("auto"), SessionModeKind::automatic);
    EXPECT_EQ(sessionModeKindFromRawValue("Auto"), std::nullopt);
}

} // namespace
} // namespace lumivale
