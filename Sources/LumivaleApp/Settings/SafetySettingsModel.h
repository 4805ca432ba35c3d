// The Safety tab over the controller's settings: two percent sliders, the thermal cutoff, the
// AC-only and low-power switches and the maximum session length. Every edit goes through the
// controller's settings change handling (saved when different; a changed emergency floor is
// pushed to the helper); the tab keeps no copy.
#pragma once

#include "LumivaleApp/Settings/SettingsOptions.h"
#include "LumivaleController/ControllerState.h"

#include <cstdint>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

class SafetySettingsModel {
public:
    explicit SafetySettingsModel(ControllerEdits& controller) : controller_(controller) {}

    // A slider position as the whole percent it stores: the nearest, halves away from zero.
    static std::int64_t sliderPercent(double position);
    // "20 %": the number, a space and a percent sign.
    static std::string percentText(std::int64_t percent);

    std::int64_t batteryFloor() const { return settings().batteryFloorPercent; }
    std::int64_t emergencyFloor() const { return settings().emergencyFloorPercent; }
    void setBatteryFloor(double position);
    void setEmergencyFloor(double position);
    // The emergency floor at or above the battery floor, as stored.
    bool emergencyAboveFloor() const;

    static std::vector<PickerOption<ThermalLevel>> thermalOptions(const Localizer& text);
    // 1, 2, 4, 8, 12 and 24 hours, then no limit.
    static std::vector<PickerOption<std::optional<double>>> maxDurationOptions(const Localizer& text);
    void setThermalCutoff(ThermalLevel level);
    void setMaxDuration(std::optional<double> seconds);
    void setOnlyOnAC(bool on);
    void setStopInLowPowerMode(bool on);

    const Settings& settings() const { return controller_.settings(); }

private:
    ControllerEdits& controller_;
};

} // namespace lumivale::app
