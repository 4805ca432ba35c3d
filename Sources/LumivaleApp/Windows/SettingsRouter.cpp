#include "LumivaleApp/Windows/SettingsRouter.h"

namespace lumivale::app {

std::optional<SettingsTab> settingsTabNamed(std::string_view name) {
    if (name == "general") return SettingsTab::general;
    if (name == "safety") return SettingsTab::safety;
    if (name == "auto") return SettingsTab::automatic;
    if (name == "helper") return SettingsTab::helper;
    if (name == "about") return SettingsTab::about;
    return std::nullopt;
}

void SettingsRouter::setTab(SettingsTab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    emit tabChanged(tab);
}

} // namespace lumivale::app
