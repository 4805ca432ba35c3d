#include "Platform/PowerManagement/PlatformProfile.h"

#include "Platform/PowerManagement/SysfsFile.h"

namespace lumivale {

std::optional<bool> readPlatformProfileLowPower(const std::filesystem::path& root) {
    auto profile = SysfsFile::readText(root / "sys/firmware/acpi/platform_profile");
    if (!profile) return std::nullopt;
    return *profile == "low-power";
}

} // namespace lumivale
