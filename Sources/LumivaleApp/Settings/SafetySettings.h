// The Safety tab: battery and emergency floors, thermal cutoff, AC-only, low-power stop and the
// longest session, each written through the controller at once.
#pragma once

#include "LumivaleApp/Settings/SafetySettingsModel.h"
#include "LumivaleApp/Views/ControllerObservation.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace lumivale::app {

class SafetySettings final : public QWidget {
    Q_OBJECT

public:
    SafetySettings(ControllerEdits& controller, const Localizer& text, QWidget* parent = nullptr);
    void redraw();

    QSlider* batterySlider() const { return battery_; }
    QSlider* emergencySlider() const { return emergency_; }
    QWidget* aboveFloorWarning() const { return warning_; }

private:
    SafetySettingsModel model_;
    Localizer text_;
    QSlider* battery_;
    QLabel* batteryValue_;
    QSlider* emergency_;
    QLabel* emergencyValue_;
    QWidget* warning_;
    QComboBox* thermal_;
    QCheckBox* onlyOnAC_;
    QCheckBox* lowPower_;
    QComboBox* maxDuration_;
    Observation observation_;
};

} // namespace lumivale::app
