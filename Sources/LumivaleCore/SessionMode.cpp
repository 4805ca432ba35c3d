#include "LumivaleCore/SessionMode.h"

namespace lumivale {

SessionModeKind SessionMode::kind() const {
    static constexpr SessionModeKind kinds[] = {SessionModeKind::manual, SessionModeKind::timed,
                                                SessionModeKind::automatic, SessionModeKind::command};
    return kinds[value.index()];
}

std::optional<Date> SessionMode::timedUntil() const {
    if (const auto* timed = std::get_if<Timed>(&value)) return timed->until;
    return std::nullopt;
}

} // namespace lumivale
