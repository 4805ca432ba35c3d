/*
 * Builds the tray menu's two entries as plain data, which the shell compares and turns into
 * actions.
 */
#include "LumivaleApp/Tray/TrayMenu.h"

#include "LumivaleController/L10n/Localizer.h"

namespace lumivale::app {

TrayMenu TrayMenu::make(const MenuBarLabel& label, const Localizer& text) {
    return TrayMenu{{
        {Action::showPopover, text.format("trayMenu.show", label.status)},
        {Action::quit, text.tr("menu.quit")},
    }};
}

} // namespace lumivale::app
