#include "LumivaleApp/Settings/SettingsTabs.h"

#include <algorithm>

namespace lumivale::app {

const std::vector<SettingsTabInfo>& settingsTabs() {
    static const std::vector<SettingsTabInfo> tabs{
        {SettingsTab::general, "general", "settings.tab.general", "gearshape"},
        {SettingsTab::safety, "safety", "settings.tab.safety", "shield.lefthalf.filled"},
        {SettingsTab::automatic, "auto", "settings.tab.auto", "terminal"},
        {SettingsTab::helper, "helper", "settings.tab.helper", "lock.shield"},
        {SettingsTab::about, "about", "settings.tab.about", "info.circle"},
    };
    return tabs;
}

const SettingsTabInfo& settingsTabInfo(SettingsTab tab) {
    const auto& tabs = settingsTabs();
    return *std::find_if(tabs.begin(), tabs.end(), [&](const SettingsTabInfo& info) { return info.tab == tab; });
}

} // namespace lumivale::app
