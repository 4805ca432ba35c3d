// The popover in its main states and the onboarding window, rendered over test doubles.
#pragma once

#include <QDir>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

bool renderPopoverScreenshots(const QDir& folder, const Localizer& text);

} // namespace lumivale::app
