#include "LumivaleApp/Tray/MenuBarLabel.h"

#include "LumivaleApp/Views/MenuBarTime.h"

namespace lumivale::app {

MenuBarLabel MenuBarLabel::make(const StatusStyle& style, StatusKind kind, const std::string& title,
                                std::optional<double> remaining, bool showTime) {
    MenuBarLabel presentation{style.menuBarSymbol, style.tint, std::nullopt, title};
    if (kind == StatusKind::holding && remaining) {
        const std::string time = MenuBarTime::format(*remaining);
        presentation.status += " · " + time;
        if (showTime) presentation.iconTime = time;
    }
    return presentation;
}

} // namespace lumivale::app
