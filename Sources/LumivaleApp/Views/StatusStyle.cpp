#include "LumivaleApp/Views/StatusStyle.h"

namespace lumivale::app {

namespace {

const StatusStyle idleStyle{"laptopcomputer", "moon.zzz.fill", NamedColor::secondary, "status.idle"};
const StatusStyle armedStyle{"cup.and.saucer", "hourglass", NamedColor::blue, "status.armed"};
const StatusStyle holdingStyle{"cup.and.heat.waves.fill", "cup.and.heat.waves.fill", NamedColor::orange,
                               "status.holding"};
const StatusStyle helperMissingStyle{"exclamationmark.triangle", "exclamationmark.shield.fill", NamedColor::yellow,
                                     "status.helperMissing"};
const StatusStyle stoppedStyle{"laptopcomputer.trianglebadge.exclamationmark", "shield.lefthalf.filled",
                               NamedColor::red, "status.stopped"};

} // namespace

StatusStyle StatusStyle::of(StatusKind kind, const std::optional<SessionEndReason>& reason) {
    switch (kind) {
    case StatusKind::idle:
        return idleStyle;
    case StatusKind::armed:
        return armedStyle;
    case StatusKind::holding:
        return holdingStyle;
    case StatusKind::helperMissing:
        return helperMissingStyle;
    case StatusKind::ended:
        return reason && reason->isSafetyStop() ? stoppedStyle : idleStyle;
    }
    return idleStyle;
}

StatusKind statusKind(const AppStatus& status) {
    // The variant's order: ended, idle, armed, holding, helperMissing.
    constexpr StatusKind kinds[] = {StatusKind::ended, StatusKind::idle, StatusKind::armed, StatusKind::holding,
                                    StatusKind::helperMissing};
    return kinds[status.value.index()];
}

StatusStyle StatusStyle::of(const AppStatus& status) {
    const auto* ended = std::get_if<AppStatus::Ended>(&status.value);
    return of(statusKind(status), ended ? std::optional(ended->reason) : std::nullopt);
}

} // namespace lumivale::app
