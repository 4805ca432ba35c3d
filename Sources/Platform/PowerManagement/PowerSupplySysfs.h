// The kernel's power supplies (<root>/sys/class/power_supply) as power-source descriptions: the
// present batteries that power the system (scope not "Device") make the one internal battery, first
// in the list (two batteries are combined into one), a UPS is a UPS, and the AC adapters ("Mains",
// "USB", "Wireless") decide which kind of source provides power.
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
