// What the tray shows for a status: the symbol in its tint, the remaining time drawn into the icon
// when the user wants it there, and a tooltip that always names the status and, while a deadline
// runs, the remaining time (a tray icon is too small to be read for certain).
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"

#include <optional>
#include <string>

namespace lumivale::app {

struct MenuBarLabel {
    std::string symbol;
    NamedColor tint = NamedColor::secondary;
    std::optional<std::string> iconTime;
    // The title and, while a deadline runs, the remaining time: what the tooltip and the tray's
    // menu say of the status.
    std::string status;

    std::string tooltip() const { return "Lumivale — " + status; }

    // `remaining` is read only while holding (other statuses never show a time); `title` is the
    // style's localized title.
    static MenuBarLabel make(const StatusStyle& style, StatusKind kind, const std::string& title,
                             std::optional<double> remaining, bool showTime);

    friend bool operator==(const MenuBarLabel&, const MenuBarLabel&) = default;
};

} // namespace lumivale::app
