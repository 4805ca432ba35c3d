// What the tray shows for the controller's state: the status kind with its style, the title, and the
// time left of a hold with a deadline. The popover's own status lines are the menu model's.
#pragma once

#include "LumivaleApp/Tray/MenuBarLabel.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleController/ControllerState.h"

#include <optional>
#include <string>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

struct StatusModel {
    StatusKind kind = StatusKind::idle;
    StatusStyle style;
    std::string title;
    std::optional<double> remaining; // while holding with a deadline

    static StatusModel make(const AppStatus& status, std::optional<double> remaining, const Localizer& text);
    static StatusModel of(const ControllerState& controller, Date now, const Localizer& text);

    MenuBarLabel tray(bool showTime) const;
};

} // namespace lumivale::app
