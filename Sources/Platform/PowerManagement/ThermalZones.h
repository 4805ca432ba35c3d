// The machine's thermal state from the kernel's thermal zones (<root>/sys/class/thermal): each
// zone at or above a trip point counts by the kind of that trip point (passive: fair, hot: serious,
// critical: critical); the hottest zone decides, and no zone past a trip point is nominal.
#pragma once

#include <filesystem>

namespace lumivale {

// 0 nominal, 1 fair, 2 serious, 3 critical.
int readThermalState(const std::filesystem::path& root);

} // namespace lumivale
