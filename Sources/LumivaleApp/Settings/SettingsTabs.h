// The settings window's tabs as the window shows them: in order, each with its stored name, the
// text key of its label and its symbol.
#pragma once

#include "LumivaleApp/Windows/SettingsRouter.h"

#include <string_view>
#include <vector>

namespace lumivale::app {

struct SettingsTabInfo {
    SettingsTab tab;
    std::string_view name; // what settingsTabNamed() reads back
    std::string_view labelKey;
    std::string_view symbol;
};

// General, safety, auto, helper, about.
const std::vector<SettingsTabInfo>& settingsTabs();
const SettingsTabInfo& settingsTabInfo(SettingsTab tab);

} // namespace lumivale::app
