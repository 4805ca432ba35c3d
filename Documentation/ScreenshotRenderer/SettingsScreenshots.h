// The settings tabs and the history window as PNG files in the folder; false when one failed.
#pragma once

#include <QDir>

namespace lumivale::app {

bool renderSettingsScreenshots(const QDir& folder);

} // namespace lumivale::app
