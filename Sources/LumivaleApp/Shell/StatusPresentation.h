// What the tray and the popover's status line show for the controller's state: the status kind
// with its style, the title, a line under it (time left, until stopped, or the status's hint), and
// whether the main switch is on.
#pragma once

#include "LumivaleApp/Tray/TrayPresentation.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleController/AppController.h"

#include <optional>
#include <string>

namespace lumivale::app {

struct StatusPresentation {
    StatusKind kind = StatusKind::idle;
    StatusStyle style;
    std::string title;
    std::string line;
    std::optional<double> remaining; // while holding with a deadline
    bool active = false;

    static StatusPresentation make(const AppStatus& status, bool active, std::optional<double> remaining);
    static StatusPresentation of(const AppController& controller, Date now);

    TrayPresentation tray(bool showTime) const;
};

} // namespace lumivale::app
