#include "LumivaleSensors/DisplaySensors.h"

#include "Platform/Displays/DrmConnectors.h"

#include <algorithm>

namespace lumivale::DisplaySensors {

bool externalDisplayConnected(const std::filesystem::path& root) {
    const auto displays = readOnlineDisplays(root);
    return std::any_of(displays.begin(), displays.end(), [](const OnlineDisplay& display) { return !display.builtIn; });
}

} // namespace lumivale::DisplaySensors
