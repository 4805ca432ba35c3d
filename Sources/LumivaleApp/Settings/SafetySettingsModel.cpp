#include "LumivaleApp/Settings/SafetySettingsModel.h"

#include "LumivaleController/L10n/Localizer.h"

#include <cmath>

namespace lumivale::app {

std::int64_t SafetySettingsModel::sliderPercent(double position) { return std::int64_t(std::llround(position)); }

std::string SafetySettingsModel::percentText(std::int64_t percent) { return std::to_string(percent) + " %"; }

void SafetySettingsModel::setBatteryFloor(double position) {
    // The slider's own range keeps the value inside; the clamp guards a caller that is not a slider.
    const auto percent = Settings::batteryFloorRange.clamp(sliderPercent(position));
    controller_.editSettings([percent](Settings& s) { s.batteryFloorPercent = percent; });
}

void SafetySettingsModel::setEmergencyFloor(double position) {
    const auto percent = Settings::emergencyFloorRange.clamp(sliderPercent(position));
    controller_.editSettings([percent](Settings& s) { s.emergencyFloorPercent = percent; });
}

bool SafetySettingsModel::emergencyAboveFloor() const {
    return settings().emergencyFloorPercent >= settings().batteryFloorPercent;
}

std::vector<PickerOption<ThermalLevel>> SafetySettingsModel::thermalOptions(const Localizer& text) {
    std::vector<PickerOption<ThermalLevel>> options;
    for (const auto level : {ThermalLevel::fair, ThermalLevel::serious, ThermalLevel::critical})
        options.push_back({level, text.thermal(level)});
    return options;
}

std::vector<PickerOption<std::optional<double>>> SafetySettingsModel::maxDurationOptions(const Localizer& text) {
    std::vector<PickerOption<std::optional<double>>> options;
    for (const double seconds : {3600.0, 7200.0, 14400.0, 28800.0, 43200.0, 86400.0})
        options.push_back({seconds, text.duration(seconds)});
    options.push_back({std::nullopt, text.tr("settings.maxDuration.unlimited")});
    return options;
}

void SafetySettingsModel::setThermalCutoff(ThermalLevel level) {
    controller_.editSettings([level](Settings& s) { s.thermalCutoff = level; });
}

void SafetySettingsModel::setMaxDuration(std::optional<double> seconds) {
    controller_.editSettings([seconds](Settings& s) { s.maxSessionDuration = seconds; });
}

void SafetySettingsModel::setOnlyOnAC(bool on) {
    controller_.editSettings([on](Settings& s) { s.onlyOnAC = on; });
}

void SafetySettingsModel::setStopInLowPowerMode(bool on) {
    controller_.editSettings([on](Settings& s) { s.stopInLowPowerMode = on; });
}

} // namespace lumivale::app
