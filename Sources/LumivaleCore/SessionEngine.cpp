#include "LumivaleCore/SessionEngine.h"

#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>
#include <set>

namespace lumivale::SessionEngine {

namespace {

// The first safety, battery, thermal, power or timer stop that holds, in priority order.
std::optional<SessionEndReason> sessionStop(const Session& session, const SystemSnapshot& snapshot,
                                            const Settings& settings, Date now) {
    const bool draining = snapshot.isBatteryDraining();
    if (draining && snapshot.batteryPercent && *snapshot.batteryPercent <= settings.batteryFloorPercent)
        return SessionEndReason::batteryFloor(*snapshot.batteryPercent);
    if (const auto& streak = session.batteryUnknownStreak;
        streak && streak->readings >= batteryUnknownMinReadings && now - streak->since >= batteryUnknownMinDuration)
        return SessionEndReason::batteryUnknown();
    if (snapshot.thermal >= settings.thermalCutoff) return SessionEndReason::thermal(snapshot.thermal);
    if (settings.onlyOnAC && snapshot.hasBattery && !snapshot.isOnAC) return SessionEndReason::unplugged();
    if (settings.stopInLowPowerMode && snapshot.isLowPowerMode) return SessionEndReason::lowPowerMode();
    if (const auto until = session.mode.timedUntil(); until && now >= *until) return SessionEndReason::timerElapsed();
    return std::nullopt;
}

std::vector<SessionWarning> holdingWarnings(const Session& session, const SystemSnapshot& snapshot,
                                            const Settings& settings, Date now) {
    std::vector<SessionWarning> warnings;
    if (snapshot.isBatteryDraining()) {
        if (!snapshot.batteryPercent) warnings.push_back(SessionWarning::batteryUnknown());
        else if (*snapshot.batteryPercent <= settings.batteryFloorPercent + batteryWarningMargin)
            warnings.push_back(
                SessionWarning::batteryApproachingFloor(*snapshot.batteryPercent, settings.batteryFloorPercent));
    }
    if (snapshot.thermal != ThermalLevel::nominal)
        warnings.push_back(SessionWarning::thermalElevated(snapshot.thermal));

    std::optional<Date> deadline = session.mode.timedUntil();
    if (settings.maxSessionDuration && session.holdingSince) {
        const Date holdDeadline = *session.holdingSince + *settings.maxSessionDuration;
        if (!deadline || holdDeadline < *deadline) deadline = holdDeadline;
    }
    if (deadline) {
        const double remaining = *deadline - now;
        if (remaining <= endingSoonLeadTime) warnings.push_back(SessionWarning::endingSoon(remaining));
    }
    return warnings;
}

Evaluation ended(Session session, SessionEndReason reason, Date now) {
    auto entry = session.end(reason, now);
    return Evaluation{.session = std::move(session),
                      .endReason = std::move(reason),
                      .endedNow = true,
                      .completedHold = std::move(entry)};
}

} // namespace

bool autoModeDemand(const SystemSnapshot& snapshot, const Settings& settings, const std::vector<AgentActivity>& agents,
                    Date now) {
    // Lowercased canonical keys, so a precomposed and a decomposed accent are one name.
    std::set<std::string> watched;
    for (const auto& name : settings.autoModeProcesses) watched.insert(unicode::lowercasedKey(name));
    for (const auto& agent : settings.hookIntegratedAgents) watched.erase(unicode::lowercasedKey(agent));
    for (const auto& process : snapshot.runningProcesses)
        if (watched.contains(unicode::lowercasedKey(process))) return true;
    return std::any_of(agents.begin(), agents.end(),
                       [&](const AgentActivity& agent) { return agent.isActive(now, settings.agentStaleTimeout); });
}

Evaluation evaluate(const Session& given, const SystemSnapshot& snapshot, const Settings& settings,
                    const std::vector<AgentActivity>& agents, Date now) {
    Session session = given;
    if (!session.state.isActive()) {
        std::optional<SessionEndReason> reason;
        if (const auto* endReason = session.state.endReason()) reason = *endReason;
        return Evaluation{.session = std::move(session), .endReason = std::move(reason)};
    }

    // The wall clock went back: keep elapsed times where they stood. Forward steps count as elapsed.
    if (session.lastEvaluatedAt && *session.lastEvaluatedAt - now > clockStepTolerance)
        session.shiftElapsedAnchors(now - *session.lastEvaluatedAt);
    session.lastEvaluatedAt = now;

    const bool knownBattery = snapshot.hasBattery && snapshot.batteryPercent.has_value();
    if (session.state.isHolding()) {
        if (knownBattery)
            session.stats.minBatteryPercent =
                std::min(session.stats.minBatteryPercent.value_or(*snapshot.batteryPercent), *snapshot.batteryPercent);
        session.stats.peakThermal = std::max(session.stats.peakThermal, snapshot.thermal);
    }

    if (snapshot.isBatteryDraining() && !snapshot.batteryPercent) {
        if (session.batteryUnknownStreak) ++session.batteryUnknownStreak->readings;
        else session.batteryUnknownStreak = BatteryUnknownStreak{now, 1};
    } else {
        session.batteryUnknownStreak.reset();
    }

    if (auto stop = sessionStop(session, snapshot, settings, now))
        return ended(std::move(session), std::move(*stop), now);

    std::optional<SessionLogEntry> completedHold;
    if (session.mode.isAuto()) {
        const bool demand = autoModeDemand(snapshot, settings, agents, now);
        if (demand) session.lastWatchedProcessSeenAt = now;
        const bool withinGrace =
            session.lastWatchedProcessSeenAt && now - *session.lastWatchedProcessSeenAt < settings.autoModeGracePeriod;
        const bool wantsToHold = demand || withinGrace;
        if (wantsToHold && session.state.isArmed()) {
            session.state = SessionState::holding();
            session.holdingSince = now;
            session.stats = HoldStats{knownBattery ? snapshot.batteryPercent : std::nullopt, snapshot.thermal};
        } else if (!wantsToHold && session.state.isHolding()) {
            completedHold = session.rearm(SessionEndReason::autoIdle(), now);
        }
    }

    if (session.state.isHolding()) {
        // The limit counts from the start of the current hold.
        if (settings.maxSessionDuration && session.holdingSince &&
            now - *session.holdingSince >= *settings.maxSessionDuration)
            return ended(std::move(session), SessionEndReason::maxDurationReached(), now);
        auto warnings = holdingWarnings(session, snapshot, settings, now);
        return Evaluation{.session = std::move(session), .keepAwake = true, .warnings = std::move(warnings)};
    }
    return Evaluation{.session = std::move(session), .completedHold = std::move(completedHold)};
}

} // namespace lumivale::SessionEngine
