#include "LumivaleCore/Settings.h"

#include "LumivaleCore/ThermalLevelCoding.h"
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

json::Value Settings::toJSON() const {
    return json::Value{
        {"batteryFloorPercent", batteryFloorPercent},
        {"emergencyFloorPercent", emergencyFloorPercent},
        {"thermalCutoff", rawValue(thermalCutoff)},
        {"onlyOnAC", onlyOnAC},
        {"stopInLowPowerMode", stopInLowPowerMode},
        {"maxSessionDuration",
         maxSessionDuration ? json::finiteNumber(*maxSessionDuration, "maxSessionDuration") : json::Value(nullptr)},
        {"autoModeProcesses", autoModeProcesses},
        {"autoModeGracePeriod", json::finiteNumber(autoModeGracePeriod, "autoModeGracePeriod")},
        {"notifyOnEnd", notifyOnEnd},
        {"hookIntegratedAgents", hookIntegratedAgents},
        {"agentStaleTimeout", json::finiteNumber(agentStaleTimeout, "agentStaleTimeout")},
    };
}

Settings Settings::fromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "Settings");
    Settings settings;
    auto read = [&reader](std::string_view key, auto& field, auto decode) {
        if (const auto* member = reader.find(key)) field = decode(*member, key);
    };
    read("batteryFloorPercent", settings.batteryFloorPercent, json::asInt64);
    read("emergencyFloorPercent", settings.emergencyFloorPercent, json::asInt64);
    read("thermalCutoff", settings.thermalCutoff, decodeThermalLevel);
    read("onlyOnAC", settings.onlyOnAC, json::asBool);
    read("stopInLowPowerMode", settings.stopInLowPowerMode, json::asBool);
    // Unlike the other keys, an explicit null here means something: no limit.
    if (reader.contains("maxSessionDuration")) settings.maxSessionDuration.reset();
    read("maxSessionDuration", settings.maxSessionDuration, json::asDouble);
    read("autoModeProcesses", settings.autoModeProcesses, json::asStringArray);
    read("autoModeGracePeriod", settings.autoModeGracePeriod, json::asDouble);
    read("notifyOnEnd", settings.notifyOnEnd, json::asBool);
    read("hookIntegratedAgents", settings.hookIntegratedAgents, json::asStringArray);
    read("agentStaleTimeout", settings.agentStaleTimeout, json::asDouble);
    return settings;
}

} // namespace lumivale
