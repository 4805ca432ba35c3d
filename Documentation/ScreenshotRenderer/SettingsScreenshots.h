// The settings tabs and the history window as PNG files in the folder; false when one failed.
#pragma once

#include <QDir>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

bool renderSettingsScreenshots(const QDir& folder, const Localizer& text);

} // namespace lumivale::app
