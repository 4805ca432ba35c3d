// Whether a display other than the machine's own panel is attached, read afresh on every call
// from the kernel's DRM connectors, which every user may read. Never fails: a machine without DRM
// (a server, a container) has no external display.
#pragma once

#include <filesystem>

namespace lumivale::DisplaySensors {

// `root`: prefix of /sys.
bool externalDisplayConnected(const std::filesystem::path& root = "/");

} // namespace lumivale::DisplaySensors
