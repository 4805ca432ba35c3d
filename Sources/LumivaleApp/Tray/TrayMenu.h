// The tray item's own menu. Some hosts open it on a plain click or on Return (GNOME's AppIndicator
// shows the menu and sends the activation only on a double click), so its first entry opens the
// popover and tells the status, as the tooltip does where the host has none; "Quit" comes last.
#pragma once

#include "LumivaleApp/Tray/MenuBarLabel.h"

#include <string>
#include <vector>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

struct TrayMenu {
    enum class Action { showPopover, quit };
    struct Entry {
        Action action;
        std::string text;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> entries;

    static TrayMenu make(const MenuBarLabel& label, const Localizer& text);

    friend bool operator==(const TrayMenu&, const TrayMenu&) = default;
};

} // namespace lumivale::app
