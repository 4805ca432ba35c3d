#include "LumivaleCore/AgentEventCoding.h"

#include "Platform/JSONCoding/StringEnumCoding.h"
#include "Platform/UnicodeText/UnicodeText.h"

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

std::optional<AgentEvent> agentEventFromUserInfo(const json::Value& userInfo) {
    if (!userInfo.is_object()) return std::nullopt;
    const auto* agentText = textMember(userInfo, "agent");
    const auto* sessionText = textMember(userInfo, "session");
    const auto* eventText = textMember(userInfo, "event");
    if (agentText == nullptr || sessionText == nullptr || eventText == nullptr) return std::nullopt;
    const auto kind = agentEventKindFromRawValue(*eventText);
    if (!kind) return std::nullopt;

    std::string agent = unicode::lowercased(*agentText);
    if (!AgentEvent::isValidAgentName(agent)) return std::nullopt;
    if (!lengthWithin(*sessionText, AgentEvent::maxSessionIDLength)) return std::nullopt;

    std::optional<std::string> cwd;
    if (const auto* cwdText = textMember(userInfo, "cwd"); cwdText && lengthWithin(*cwdText, AgentEvent::maxCwdLength))
        cwd = *cwdText;
    return AgentEvent{std::move(agent), *sessionText, *kind, std::move(cwd)};
}

json::Value toJSON(const AgentEvent& event) {
    json::Value object{{"agent", event.agent}, {"sessionID", event.sessionID}, {"kind", rawValue(event.kind)}};
    if (event.cwd) object["cwd"] = *event.cwd;
    return object;
}

AgentEvent agentEventFromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "AgentEvent");
    const auto kind = json::decodeEnum(reader.required("kind"), agentEventKindTexts, "AgentEventKind", "kind");
    AgentEvent event{json::asString(reader.required("agent"), "agent"),
                     json::asString(reader.required("sessionID"), "sessionID"), kind, std::nullopt};
    if (const auto* cwd = reader.find("cwd")) event.cwd = json::asString(*cwd, "cwd");
    return event;
}

} // namespace lumivale
