#include "LumivaleCLI/StatusText.h"

#include "LumivaleIntegrations/DisplayText.h"

#include <algorithm>
#include <cmath>

namespace lumivale::cli {

namespace {

std::string shown(const std::string& text) { return DisplayText::sanitized(text); }

std::string joined(const std::vector<std::string>& texts) {
    if (texts.empty()) return "none";
    std::string line;
    for (const auto& text : texts) line += (line.empty() ? "" : ", ") + shown(text);
    return line;
}

} // namespace

std::string minutesText(double seconds, bool roundUp) {
    // The file may hold any number: a time beyond this (about 4,000 years) is shown as this, and
    // one that is not a number as none, before the conversion to an integer could overflow.
    constexpr double maximumMinutes = 2147483647;
    const double minutesExact = seconds > 0 ? std::min(seconds / 60, maximumMinutes) : 0.0;
    const auto minutes = static_cast<long long>(roundUp ? std::ceil(minutesExact) : std::floor(minutesExact));
    if (minutes < 60) return std::to_string(minutes) + " min";
    const auto rest = minutes % 60;
    return std::to_string(minutes / 60) + " h" + (rest == 0 ? "" : " " + std::to_string(rest) + " min");
}

std::string statusText(const AppStateReport& report, Date now) {
    std::string text = "Status: " + shown(report.status);
    if (report.mode) text += " (" + shown(*report.mode) + ")";
    if (report.endReason) text += ", ended: " + shown(*report.endReason);
    text += "\n";
    if (report.remaining) text += "Remaining: " + minutesText(*report.remaining, true) + "\n";
    if (report.holdingSince) {
        // The report keeps the start of the last hold after it ended: said as such, not as a hold.
        const double held = now - *report.holdingSince;
        const std::string ago = held < 60 ? std::string("less than a minute ago") : minutesText(held, false) + " ago";
        text += (report.status == "holding" ? "Holding since: " : "Last hold began: ") + ago + "\n";
    }
    text += std::string("Helper lease: ") + (report.holdingLease ? "held" : "not held") + "\n";
    text += "Watched processes running: " + joined(report.watchedProcessesRunning) + "\n";
    text += "Agents counted from hooks: " + joined(report.hookIntegratedAgents) + "\n";
    if (report.agents.empty()) {
        text += "Agent sessions: none\n";
    } else {
        text += "Agent sessions:\n";
        for (const auto& agent : report.agents) {
            text += "  " + shown(agent.id()) + ": " + std::string(rawValue(agent.state));
            if (agent.cwd) text += ", " + shown(*agent.cwd);
            text += "\n";
        }
    }
    text += "Application process: " + std::to_string(report.pid) + "\n";
    return text;
}

} // namespace lumivale::cli
