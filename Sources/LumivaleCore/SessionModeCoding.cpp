#include "LumivaleCore/SessionModeCoding.h"

#include <array>

namespace lumivale {

namespace {
constexpr std::array<std::string_view, 4> caseNames{"manual", "timed", "auto", "whileCommand"};
static_assert(caseNames.size() == std::variant_size_v<decltype(SessionMode::value)> && distinctCaseTexts(caseNames));
} // namespace

json::Value toJSON(const SessionMode& mode, json::DateCoding dates) {
    json::Value payload = json::Value::object();
    if (const auto* timed = std::get_if<SessionMode::Timed>(&mode.value))
        payload["until"] = json::encodeDate(timed->until.secondsSince1970, dates);
    else if (const auto* command = std::get_if<SessionMode::WhileCommand>(&mode.value))
        payload["token"] = command->token;
    return json::encodeCase(caseNames[mode.value.index()], std::move(payload));
}

SessionMode sessionModeFromJSON(const json::Value& value, json::DateCoding dates) {
    const auto member = json::decodeCase(value, caseNames, "SessionMode");
    const json::ObjectReader payload(*member.payload, member.name);
    if (member.name == "timed")
        return SessionMode::timed(Date{json::decodeDate(payload.required("until"), dates, "until")});
    if (member.name == "whileCommand")
        return SessionMode::whileCommand(json::asString(payload.required("token"), "token"));
    return member.name == "auto" ? SessionMode::automatic() : SessionMode::manual();
}

} // namespace lumivale
