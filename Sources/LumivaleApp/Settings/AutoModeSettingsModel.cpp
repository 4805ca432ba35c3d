#include "LumivaleApp/Settings/AutoModeSettingsModel.h"

#include "LumivaleController/L10n/Localizer.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>

namespace lumivale::app {

AutoModeSettingsModel::Badge AutoModeSettingsModel::badge(const std::string& name) const {
    const auto& hooked = controller_.settings().hookIntegratedAgents;
    if (std::find(hooked.begin(), hooked.end(), name) != hooked.end()) return Badge::viaHooks;
    const auto running = controller_.runningWatchedProcesses();
    if (std::find(running.begin(), running.end(), name) != running.end()) return Badge::running;
    return Badge::none;
}

bool AutoModeSettingsModel::canAdd() const { return !unicode::trimmingHorizontalWhitespace(newName).empty(); }

void AutoModeSettingsModel::add() {
    const std::string name = unicode::lowercased(unicode::trimmingHorizontalWhitespace(newName));
    if (name.empty()) return;
    controller_.editSettings([&name](Settings& s) {
        if (std::find(s.autoModeProcesses.begin(), s.autoModeProcesses.end(), name) == s.autoModeProcesses.end())
            s.autoModeProcesses.push_back(name);
    });
    newName.clear();
}

void AutoModeSettingsModel::remove(const std::string& name) {
    controller_.editSettings([&name](Settings& s) { std::erase(s.autoModeProcesses, name); });
    if (selection == name) selection.reset();
}

void AutoModeSettingsModel::removeAt(std::vector<std::size_t> positions) {
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    controller_.editSettings([&positions](Settings& s) {
        for (const auto position : positions)
            if (position < s.autoModeProcesses.size())
                s.autoModeProcesses.erase(s.autoModeProcesses.begin() + long(position));
    });
}

void AutoModeSettingsModel::reset() {
    controller_.editSettings([](Settings& s) { s.autoModeProcesses = Settings::defaultAutoModeProcesses(); });
}

std::vector<PickerOption<double>> AutoModeSettingsModel::graceOptions(const Localizer& text) {
    std::vector<PickerOption<double>> options{{0, text.tr("settings.auto.grace.none")}};
    for (const double seconds : {60.0, 120.0, 300.0, 600.0, 1800.0})
        options.push_back({seconds, text.duration(seconds)});
    return options;
}

void AutoModeSettingsModel::setGracePeriod(double seconds) {
    controller_.editSettings([seconds](Settings& s) { s.autoModeGracePeriod = seconds; });
}

} // namespace lumivale::app
