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
    case StatusKind::idle: return idleStyle;
    case StatusKind::armed: return armedStyle;
    case StatusKind::holding: return holdingStyle;
    case StatusKind::helperMissing: return helperMissingStyle;
    case StatusKind::ended: return reason && reason->isSafetyStop() ? stoppedStyle : idleStyle;
    }
    return idleStyle;
}

StatusStyle StatusStyle::of(const AppStatus& status) {
    struct Visitor {
        StatusStyle operator()(const AppStatus::Ended& ended) const { return of(StatusKind::ended, ended.reason); }
        StatusStyle operator()(AppStatus::Idle) const { return of(StatusKind::idle); }
        StatusStyle operator()(AppStatus::Armed) const { return of(StatusKind::armed); }
        StatusStyle operator()(AppStatus::Holding) const { return of(StatusKind::holding); }
        StatusStyle operator()(AppStatus::HelperMissing) const { return of(StatusKind::helperMissing); }
    };
    return std::visit(Visitor{}, status.value);
}

} // namespace lumivale::app
