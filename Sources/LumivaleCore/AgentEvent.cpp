#include "LumivaleCore/AgentEvent.h"

#include "CLumivaleConfig/LumivaleConfig.h"
#include "Platform/JSONCoding/StringEnumCoding.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>

namespace lumivale {

namespace {

// Not empty and at most `maxCharacters` user-perceived characters.
bool lengthWithin(std::string_view text, std::size_t maxCharacters) {
    if (text.empty()) return false;
    if (text.size() <= maxCharacters) return true; // every character takes at least one byte
    return unicode::characterCount(text) <= maxCharacters;
}

const std::string* textMember(const json::Value& object, std::string_view key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string()) return nullptr;
    return member->get_ptr<const std::string*>();
}

} // namespace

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

std::optional<AgentEvent> AgentEvent::fromUserInfo(const json::Value& userInfo) {
    if (!userInfo.is_object()) return std::nullopt;
    const auto* agentText = textMember(userInfo, "agent");
    const auto* sessionText = textMember(userInfo, "session");
    const auto* eventText = textMember(userInfo, "event");
    if (agentText == nullptr || sessionText == nullptr || eventText == nullptr) return std::nullopt;
    const auto kind = agentEventKindFromRawValue(*eventText);
    if (!kind) return std::nullopt;

    std::string agent = unicode::lowercased(*agentText);
    if (!isValidAgentName(agent)) return std::nullopt;
    if (!lengthWithin(*sessionText, maxSessionIDLength)) return std::nullopt;

    std::optional<std::string> cwd;
    if (const auto* cwdText = textMember(userInfo, "cwd"); cwdText && lengthWithin(*cwdText, maxCwdLength))
        cwd = *cwdText;
    return AgentEvent{std::move(agent), *sessionText, *kind, std::move(cwd)};
}

json::Value AgentEvent::toJSON() const {
    json::Value object{{"agent", agent}, {"sessionID", sessionID}, {"kind", rawValue(kind)}};
    if (cwd) object["cwd"] = *cwd;
    return object;
}

AgentEvent AgentEvent::fromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "AgentEvent");
    const auto kind = json::decodeEnum(reader.required("kind"), agentEventKindTexts, "AgentEventKind", "kind");
    AgentEvent event{json::asString(reader.required("agent"), "agent"),
                     json::asString(reader.required("sessionID"), "sessionID"), kind, std::nullopt};
    if (const auto* cwd = reader.find("cwd")) event.cwd = json::asString(*cwd, "cwd");
    return event;
}

} // namespace lumivale
