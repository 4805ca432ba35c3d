#include "Platform/PowerManagement/ThermalZones.h"

#include "Platform/PowerManagement/SysfsFile.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace lumivale {

namespace {

struct TripLevel {
    std::string_view tripType;
    int thermalState;
};
// "active" trips only start fans, so they say nothing about throttling.
constexpr std::array<TripLevel, 3> tripLevels{{{"passive", 1}, {"hot", 2}, {"critical", 3}}};

// Zones have a handful of trip points; the bound only stops a runaway fixture.
constexpr int maxTripPoints = 64;

} // namespace

int readThermalState(const std::filesystem::path& root) {
    const auto folder = root / "sys/class/thermal";
    int state = 0;
    for (const auto& name : SysfsFile::sortedEntries(folder)) {
        if (name.rfind("thermal_zone", 0) != 0) continue;
        const auto zone = folder / name;
        if (SysfsFile::readText(zone / "mode") == "disabled") continue;
        auto temperature = SysfsFile::readInteger(zone / "temp");
        if (!temperature) continue;
        for (int index = 0; index < maxTripPoints; ++index) {
            const std::string prefix = "trip_point_" + std::to_string(index) + "_";
            auto type = SysfsFile::readText(zone / (prefix + "type"));
            if (!type) break;
            auto trip = SysfsFile::readInteger(zone / (prefix + "temp"));
            // Firmware marks unused trip points with 0 or a negative temperature.
            if (!trip || *trip <= 0 || *temperature < *trip) continue;
            for (const auto& level : tripLevels)
                if (*type == level.tripType) state = std::max(state, level.thermalState);
        }
    }
    return state;
}

} // namespace lumivale
