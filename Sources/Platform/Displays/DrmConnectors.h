// The displays attached to the machine as the kernel's DRM connectors show them
// (<root>/sys/class/drm/card<N>-<type>-<index>/status): every connector whose status is
// "connected" is an online display, whether it is lit, mirrored or asleep. Readable by every user.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

struct OnlineDisplay {
    std::string connector; // "card1-HDMI-A-1"
    bool builtIn = false;  // an internal panel: eDP, LVDS or DSI

    friend bool operator==(const OnlineDisplay&, const OnlineDisplay&) = default;
};

// In connector-name order; empty when there is no DRM class folder or nothing is connected.
std::vector<OnlineDisplay> readOnlineDisplays(const std::filesystem::path& root);

// The connector type of a connector folder name ("card0-eDP-1" gives "eDP"); empty for names that
// are no connector (the cards themselves, "version").
std::string_view connectorType(std::string_view connector);

} // namespace lumivale
