#include "LumivaleApp/Settings/GeneralSettingsModel.h"

#include "LumivaleApp/Update/AppUpdater.h"
#include "LumivaleAppKit/HotKey/GlobalHotKey.h"
#include "LumivaleController/L10n/Localizer.h"
#include "Platform/UserDefaults/UserDefaults.h"

namespace lumivale::app {

GeneralSettingsModel::GeneralSettingsModel(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), launchAtLogin_(dependencies_.launchAtLogin.isEnabled()) {}

void GeneralSettingsModel::setLaunchAtLogin(bool on) {
    try {
        dependencies_.launchAtLogin.set(on);
        launchError_.reset();
    } catch (const LaunchAtLoginError& error) {
        launchError_ = error.what();
    }
    launchAtLogin_ = dependencies_.launchAtLogin.isEnabled();
}

std::optional<std::string> GeneralSettingsModel::launchErrorLine() const {
    if (!launchError_) return std::nullopt;
    return dependencies_.text.format("settings.launchAtLogin.error", *launchError_);
}

bool GeneralSettingsModel::showsMenuBarTime(const defaults::UserDefaults* defaults) {
    if (!defaults) return true;
    const auto value = defaults->object(menuBarShowsTimeKey);
    return value && value->is_boolean() ? value->get<bool>() : true;
}

void GeneralSettingsModel::setShowMenuBarTime(bool on) {
    if (!dependencies_.defaults) return;
    try {
        dependencies_.defaults->set(menuBarShowsTimeKey, json::Value(on));
    } catch (const defaults::UserDefaultsError&) {
        // The switch then reads the stored value back, which shows that nothing changed.
        return;
    }
    if (dependencies_.menuBarTimeChanged) dependencies_.menuBarTimeChanged();
}

void GeneralSettingsModel::setNotifyOnEnd(bool on) {
    dependencies_.controller.editSettings([on](Settings& settings) { settings.notifyOnEnd = on; });
}

bool GeneralSettingsModel::updateRowShown() const {
    return dependencies_.updater != nullptr && dependencies_.updater->hasChecker();
}

std::string GeneralSettingsModel::hotKeyText() const {
    if (dependencies_.hotKeyAvailable && dependencies_.hotKeyAvailable())
        return std::string(GlobalHotKey::displayString);
    return dependencies_.text.tr("settings.hotkey.unavailable");
}

} // namespace lumivale::app
