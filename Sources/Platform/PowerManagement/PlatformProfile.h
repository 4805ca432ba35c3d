// The firmware's platform profile (<root>/sys/firmware/acpi/platform_profile): "low-power" is the
// machine's low-power mode when no power-profiles daemon answers.
#pragma once

#include <filesystem>
#include <optional>

namespace lumivale {

// Absent when the machine has no platform profile.
std::optional<bool> readPlatformProfileLowPower(const std::filesystem::path& root);

} // namespace lumivale
