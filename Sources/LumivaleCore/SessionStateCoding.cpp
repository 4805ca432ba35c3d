#include "LumivaleCore/SessionStateCoding.h"

#include "LumivaleCore/SessionEndReasonCoding.h"
#include "LumivaleCore/VariantCase.h"
#include "Platform/JSONCoding/StringEnum.h"

#include <algorithm>
#include <array>

namespace lumivale {

namespace {
constexpr std::array<std::string_view, 4> caseNames{"idle", "armed", "holding", "ended"};
static_assert(caseNames.size() == std::variant_size_v<decltype(SessionState::value)> && distinctCaseTexts(caseNames));
} // namespace

json::Value toJSON(const SessionState& state) {
    json::Value payload = json::Value::object();
    if (const auto* reason = state.endReason()) payload["_0"] = toJSON(*reason);
    return json::encodeCase(caseNames[state.value.index()], std::move(payload));
}

SessionState sessionStateFromJSON(const json::Value& value) {
    const auto member = json::decodeCase(value, caseNames, "SessionState");
    const json::ObjectReader payload(*member.payload, member.name);
    const auto index =
        static_cast<std::size_t>(std::find(caseNames.begin(), caseNames.end(), member.name) - caseNames.begin());
    SessionState state{alternativeAt<decltype(SessionState::value)>(index)};
    if (auto* ended = std::get_if<SessionState::Ended>(&state.value))
        ended->reason = sessionEndReasonFromJSON(payload.required("_0"));
    return state;
}

} // namespace lumivale
