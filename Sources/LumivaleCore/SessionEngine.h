// The rule book of a keep-awake session: on every tick, from the session, a fresh reading, the
// validated settings, the known agent sessions and the time, decide whether to keep the machine
// awake, whether the hold or the session ends, and which warnings apply. Pure: no clock, no state.
#pragma once

#include "LumivaleCore/AgentActivity.h"
#include "LumivaleCore/Session.h"
#include "LumivaleCore/SessionWarning.h"
#include "LumivaleCore/Settings.h"
#include "LumivaleCore/SystemSnapshot.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivale {

struct Evaluation {
    Session session;                           // the session after this tick
    bool keepAwake = false;                    // exactly when the session is holding after this tick
    std::optional<SessionEndReason> endReason; // on the ending tick and every later one
    bool endedNow = false;                     // only on the tick that ended the session
    std::vector<SessionWarning> warnings;      // battery, thermal, ending soon; only while holding
    std::optional<SessionLogEntry> completedHold;

    friend bool operator==(const Evaluation&, const Evaluation&) = default;
};

namespace SessionEngine {

inline constexpr std::int64_t batteryWarningMargin = 5;
inline constexpr double endingSoonLeadTime = 300;
inline constexpr std::int64_t batteryUnknownMinReadings = 3;
inline constexpr double batteryUnknownMinDuration = 60;
inline constexpr double clockStepTolerance = 1;

// `settings` must be validated; `agents` are the known agent sessions after pruning.
Evaluation evaluate(const Session& session, const SystemSnapshot& snapshot, const Settings& settings,
                    const std::vector<AgentActivity>& agents, Date now);

// A watched process runs (hook-integrated agents are judged by their events instead), or an agent
// session reports working recently enough.
bool autoModeDemand(const SystemSnapshot& snapshot, const Settings& settings, const std::vector<AgentActivity>& agents,
                    Date now);

} // namespace SessionEngine

} // namespace lumivale
