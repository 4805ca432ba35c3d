#include "LumivaleApp/Shell/StatusModel.h"

#include "LumivaleController/L10n/Localizer.h"

namespace lumivale::app {

StatusModel StatusModel::make(const AppStatus& status, std::optional<double> remaining, const Localizer& text) {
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
    shown.title = text.tr(shown.style.titleKey);
    if (shown.kind == StatusKind::holding) shown.remaining = remaining;
    return shown;
}

StatusModel StatusModel::of(const ControllerState& controller, Date now, const Localizer& text) {
    return make(controller.status(), controller.remaining(now), text);
}

MenuBarLabel StatusModel::tray(bool showTime) const {
    return MenuBarLabel::make(style, kind, title, remaining, showTime);
}

} // namespace lumivale::app
