// The kernel's power supplies (<root>/sys/class/power_supply) as power-source descriptions:
// every present battery that powers the system (scope not "Device") is an internal battery, a UPS
// is a UPS, and the AC adapters ("Mains", "USB", "Wireless") decide which kind of source provides
// power.
#pragma once

#include "Platform/PowerManagement/PowerSources.h"

#include <filesystem>
#include <optional>

namespace lumivale {

// Absent when the power-supply class folder cannot be opened.
std::optional<PowerSourcesInfo> readPowerSupplies(const std::filesystem::path& root);

// logind's own test for "on external power", which picks HandleLidSwitchExternalPower: some mains
// supply is online, or none reports being offline.
bool logindSeesExternalPower(const std::filesystem::path& root);

} // namespace lumivale
