#include "LumivaleApp/Shell/StatusModel.h"

#include "LumivaleController/L10n/L10n.h"

namespace lumivale::app {

StatusModel StatusModel::make(const AppStatus& status, std::optional<double> remaining) {
    StatusModel shown;
    std::optional<SessionEndReason> reason;
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, AppStatus::Ended>) {
                shown.kind = StatusKind::ended;
                reason = value.reason;
            } else if constexpr (std::is_same_v<T, AppStatus::Armed>) {
                shown.kind = StatusKind::armed;
            } else if constexpr (std::is_same_v<T, AppStatus::Holding>) {
                shown.kind = StatusKind::holding;
            } else if constexpr (std::is_same_v<T, AppStatus::HelperMissing>) {
                shown.kind = StatusKind::helperMissing;
            } else {
                shown.kind = StatusKind::idle;
            }
        },
        status.value);
    shown.style = StatusStyle::of(shown.kind, reason);
    shown.title = L10n::tr(shown.style.titleKey);
    if (shown.kind == StatusKind::holding) shown.remaining = remaining;
    return shown;
}

StatusModel StatusModel::of(const ControllerState& controller, Date now) {
    return make(controller.status(), controller.remaining(now));
}

MenuBarLabel StatusModel::tray(bool showTime) const {
    return MenuBarLabel::make(style, kind, title, remaining, showTime);
}

} // namespace lumivale::app
