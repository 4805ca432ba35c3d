#include "Platform/Displays/DrmConnectors.h"

#include "Platform/PowerManagement/SysfsFile.h"

#include <algorithm>
#include <array>

namespace lumivale {

namespace {

// Panels wired inside the machine.
constexpr std::array<std::string_view, 3> internalPanelTypes{"eDP", "LVDS", "DSI"};
// Writeback connectors capture a picture for the GPU itself; nothing is attached to them.
constexpr std::string_view writebackType = "Writeback";

} // namespace

std::string_view connectorType(std::string_view connector) {
    if (!connector.starts_with("card")) return {};
    const auto first = connector.find('-');
    const auto last = connector.rfind('-');
    if (first == std::string_view::npos || last == first) return {};
    return connector.substr(first + 1, last - first - 1);
}

std::vector<OnlineDisplay> readOnlineDisplays(const std::filesystem::path& root) {
    std::vector<OnlineDisplay> displays;
    const auto folder = root / "sys/class/drm";
    for (const auto& name : SysfsFile::sortedEntries(folder)) {
        const auto type = connectorType(name);
        if (type.empty() || type == writebackType) continue;
        if (SysfsFile::readText(folder / name / "status") != "connected") continue;
        const bool builtIn =
            std::find(internalPanelTypes.begin(), internalPanelTypes.end(), type) != internalPanelTypes.end();
        displays.push_back({name, builtIn});
    }
    return displays;
}

} // namespace lumivale
