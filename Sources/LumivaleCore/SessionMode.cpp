#include "LumivaleCore/SessionMode.h"

#include <array>

namespace lumivale {

namespace {
constexpr std::array<std::string_view, 4> caseNames{"manual", "timed", "auto", "whileCommand"};
static_assert(caseNames.size() == std::variant_size_v<decltype(SessionMode::value)> && distinctCaseTexts(caseNames));
} // namespace

SessionModeKind SessionMode::kind() const {
    static constexpr SessionModeKind kinds[] = {SessionModeKind::manual, SessionModeKind::timed,
                                                SessionModeKind::automatic, SessionModeKind::command};
    return kinds[value.index()];
}

std::optional<Date> SessionMode::timedUntil() const {
    if (const auto* timed = std::get_if<Timed>(&value)) return timed->until;
    return std::nullopt;
}

json::Value SessionMode::toJSON(json::DateCoding dates) const {
    json::Value payload = json::Value::object();
    if (const auto* timed = std::get_if<Timed>(&value))
        payload["until"] = json::encodeDate(timed->until.secondsSince1970, dates);
    else if (const auto* command = std::get_if<WhileCommand>(&value)) payload["token"] = command->token;
    return json::encodeCase(caseNames[value.index()], std::move(payload));
}

SessionMode SessionMode::fromJSON(const json::Value& value, json::DateCoding dates) {
    const auto member = json::decodeCase(value, caseNames, "SessionMode");
    const json::ObjectReader payload(*member.payload, member.name);
    if (member.name == "timed") return timed(Date{json::decodeDate(payload.required("until"), dates, "until")});
    if (member.name == "whileCommand") return whileCommand(json::asString(payload.required("token"), "token"));
    return member.name == "auto" ? automatic() : manual();
}

} // namespace lumivale
