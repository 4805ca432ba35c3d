#include "LumivaleApp/Settings/SafetySettings.h"

#include "LumivaleApp/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace lumivale::app {

namespace {

QSlider* percentSlider(const ClosedRange<std::int64_t>& range, const QString& name, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(int(range.lowerBound), int(range.upperBound));
    slider->setAccessibleName(name);
    return slider;
}

} // namespace

SafetySettings::SafetySettings(ControllerEdits& controller, const Localizer& text, QWidget* parent)
    : QWidget(parent), model_(controller), text_(text) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SettingsPage(this);
    layout->addWidget(page);

    auto* battery = page->addSection(l10n(text_, "settings.section.battery"));
    batteryValue_ = new QLabel;
    batteryValue_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    battery->rows()->addLayout(labelledRow(l10n(text_, "settings.batteryFloor"), batteryValue_));
    battery_ = percentSlider(Settings::batteryFloorRange, l10n(text_, "settings.batteryFloor"), battery);
    battery->rows()->addWidget(battery_);
    battery->rows()->addSpacing(6);
    emergencyValue_ = new QLabel;
    emergencyValue_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    battery->rows()->addLayout(labelledRow(l10n(text_, "settings.emergencyFloor"), emergencyValue_));
    emergency_ = percentSlider(Settings::emergencyFloorRange, l10n(text_, "settings.emergencyFloor"), battery);
    battery->rows()->addWidget(emergency_);
    battery->rows()->addWidget(
        captionLabel(l10n(text_, "settings.emergencyFloor.footer"), NamedColor::secondary, battery));
    warning_ = symbolLabel("exclamationmark.triangle", l10n(text_, "settings.emergencyFloor.aboveFloor"),
                           NamedColor::orange, battery);
    battery->rows()->addWidget(warning_);
    // Every position the slider reports is written, so the setting follows the thumb.
    connect(battery_, &QSlider::valueChanged, this, [this](int value) { model_.setBatteryFloor(value); });
    connect(emergency_, &QSlider::valueChanged, this, [this](int value) { model_.setEmergencyFloor(value); });

    auto* conditions = page->addSection(l10n(text_, "settings.section.conditions"));
    thermal_ = new QComboBox(conditions);
    fillPicker(thermal_, SafetySettingsModel::thermalOptions(text_));
    conditions->rows()->addLayout(labelledRow(l10n(text_, "settings.thermalCutoff"), thermal_));
    onlyOnAC_ = new QCheckBox(l10n(text_, "settings.onlyOnAC"), conditions);
    conditions->rows()->addWidget(onlyOnAC_);
    lowPower_ = new QCheckBox(l10n(text_, "settings.stopInLowPowerMode"), conditions);
    conditions->rows()->addWidget(lowPower_);
    maxDuration_ = new QComboBox(conditions);
    fillPicker(maxDuration_, SafetySettingsModel::maxDurationOptions(text_));
    conditions->rows()->addLayout(labelledRow(l10n(text_, "settings.maxDuration"), maxDuration_));

    connect(thermal_, &QComboBox::activated, this, [this](int index) {
        model_.setThermalCutoff(SafetySettingsModel::thermalOptions(text_).at(std::size_t(index)).value);
    });
    connect(maxDuration_, &QComboBox::activated, this, [this](int index) {
        model_.setMaxDuration(SafetySettingsModel::maxDurationOptions(text_).at(std::size_t(index)).value);
    });
    connect(onlyOnAC_, &QCheckBox::toggled, this, [this](bool on) { model_.setOnlyOnAC(on); });
    connect(lowPower_, &QCheckBox::toggled, this, [this](bool on) { model_.setStopInLowPowerMode(on); });

    observation_ = observeFields(controller, {ControllerState::Field::settings}, [this] { redraw(); });
    redraw();
}

void SafetySettings::redraw() {
    const QSignalBlocker a(battery_), b(emergency_), c(onlyOnAC_), d(lowPower_);
    const auto& settings = model_.settings();
    battery_->setValue(int(settings.batteryFloorPercent));
    emergency_->setValue(int(settings.emergencyFloorPercent));
    const auto batteryText = QString::fromStdString(SafetySettingsModel::percentText(settings.batteryFloorPercent));
    const auto emergencyText = QString::fromStdString(SafetySettingsModel::percentText(settings.emergencyFloorPercent));
    batteryValue_->setText(batteryText);
    battery_->setAccessibleDescription(batteryText);
    emergencyValue_->setText(emergencyText);
    emergency_->setAccessibleDescription(emergencyText);
    warning_->setVisible(model_.emergencyAboveFloor());
    const auto thermal = selectedOption(SafetySettingsModel::thermalOptions(text_), settings.thermalCutoff);
    thermal_->setCurrentIndex(thermal ? int(*thermal) : -1);
    const auto duration = selectedOption(SafetySettingsModel::maxDurationOptions(text_), settings.maxSessionDuration);
    maxDuration_->setCurrentIndex(duration ? int(*duration) : -1);
    onlyOnAC_->setChecked(settings.onlyOnAC);
    lowPower_->setChecked(settings.stopInLowPowerMode);
}

} // namespace lumivale::app
