// What the kernel tells about the lid without asking logind: the ACPI lid button state
// (<root>/proc/acpi/button/lid/*/state) and whether any input device carries a lid switch
// (<root>/sys/class/input/*/capabilities/sw), so that "lid open" can be told apart from "no lid".
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumivale {

std::optional<bool> readAcpiLidClosed(const std::filesystem::path& root);
bool machineHasLidSwitch(const std::filesystem::path& root);

// The switch bitmap of an input device ("capabilities/sw": hexadecimal words, most significant
// first) has SW_LID, bit 0.
bool switchCapabilitiesIncludeLid(std::string_view capabilities);

} // namespace lumivale
