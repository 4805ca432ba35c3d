// How each application status looks: the tray symbol, the popover header symbol, the tint and the
// title text key. A session that ended normally (stopped by the user, its timer, auto mode going
// idle, the finished command) looks idle; only safety and failure ends look stopped.
#pragma once

#include "LumivaleController/AppStatus.h"
#include "LumivaleCore/SessionEndReason.h"

#include <optional>
#include <string>

namespace lumivale::app {

// The system's named colours the views use; the widgets map them to the palette.
enum class NamedColor { primary, secondary, blue, green, orange, yellow, red };

// The status as the views see it; the controller's status maps onto it one to one.
enum class StatusKind { idle, armed, holding, helperMissing, ended };

StatusKind statusKind(const AppStatus& status);

struct StatusStyle {
    std::string menuBarSymbol;
    std::string headerSymbol;
    NamedColor tint;
    std::string titleKey;

    // `reason` is read only for `ended`.
    static StatusStyle of(StatusKind kind, const std::optional<SessionEndReason>& reason = std::nullopt);
    static StatusStyle of(const AppStatus& status);

    friend bool operator==(const StatusStyle&, const StatusStyle&) = default;
};

} // namespace lumivale::app
