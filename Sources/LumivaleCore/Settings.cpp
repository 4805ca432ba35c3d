#include "LumivaleCore/Settings.h"

#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace lumivale {

namespace {

std::vector<std::string> normalisedNames(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen; // canonical forms, so "é" and "e\u0301" are one name
    for (const auto& name : names) {
        std::string normalised = unicode::lowercased(unicode::trimmingHorizontalWhitespace(name));
        if (normalised.empty()) continue;
        if (!seen.insert(unicode::canonicalKey(normalised)).second) continue;
        kept.push_back(std::move(normalised));
    }
    return kept;
}

bool sameNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return unicode::canonicallyEquivalent(x, y); });
}

} // namespace

bool operator==(const Settings& a, const Settings& b) {
    // Binding every field stops compiling when one is added, until it is compared here too.
    [[maybe_unused]] const auto& [f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11] = a;
    return a.batteryFloorPercent == b.batteryFloorPercent && a.emergencyFloorPercent == b.emergencyFloorPercent &&
           a.thermalCutoff == b.thermalCutoff && a.onlyOnAC == b.onlyOnAC &&
           a.stopInLowPowerMode == b.stopInLowPowerMode && a.maxSessionDuration == b.maxSessionDuration &&
           sameNames(a.autoModeProcesses, b.autoModeProcesses) && a.autoModeGracePeriod == b.autoModeGracePeriod &&
           a.notifyOnEnd == b.notifyOnEnd && sameNames(a.hookIntegratedAgents, b.hookIntegratedAgents) &&
           a.agentStaleTimeout == b.agentStaleTimeout;
}

const std::vector<std::string>& Settings::defaultAutoModeProcesses() {
    static const std::vector<std::string> names{
        "claude",  "codex", "cursor-agent", "aider", "gemini",   "opencode",   "goose",       "qwen",  "droid",
        "copilot", "amp",   "crush",        "cline", "kiro-cli", "xcodebuild", "swift-build", "cargo", "docker"};
    return names;
}

Settings Settings::validated() const {
    Settings copy = *this;
    copy.batteryFloorPercent = batteryFloorRange.clamp(batteryFloorPercent);
    copy.emergencyFloorPercent = emergencyFloorRange.clamp(emergencyFloorPercent);
    if (thermalCutoff == ThermalLevel::nominal) copy.thermalCutoff = ThermalLevel::fair;
    if (maxSessionDuration && !(*maxSessionDuration > 0 && std::isfinite(*maxSessionDuration)))
        copy.maxSessionDuration = defaultMaxSessionDuration;
    copy.autoModeGracePeriod =
        autoModeGracePeriodRange.clamp(std::isfinite(autoModeGracePeriod) ? autoModeGracePeriod : 0);
    copy.agentStaleTimeout =
        std::isfinite(agentStaleTimeout) ? agentStaleTimeoutRange.clamp(agentStaleTimeout) : defaultAgentStaleTimeout;
    copy.autoModeProcesses = normalisedNames(autoModeProcesses);
    copy.hookIntegratedAgents = normalisedNames(hookIntegratedAgents);
    return copy;
}

} // namespace lumivale
