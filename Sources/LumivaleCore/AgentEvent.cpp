#include "LumivaleCore/AgentEvent.h"

#include "CLumivaleConfig/LumivaleConfig.h"

#include <algorithm>

namespace lumivale {

std::string AgentEvent::notificationName() { return std::string(lumivale_config_bundle_id()) + ".agentEvent"; }

std::map<std::string, std::string> AgentEvent::userInfo() const {
    std::map<std::string, std::string> info{
        {"agent", agent}, {"session", sessionID}, {"event", std::string(rawValue(kind))}};
    if (cwd) info.emplace("cwd", *cwd);
    return info;
}

bool AgentEvent::isValidAgentName(std::string_view text) {
    if (text.empty() || text.size() > maxAgentLength) return false; // every allowed scalar is one byte
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

} // namespace lumivale
