// Whether closing the lid would put the machine to sleep, judged the way logind picks its lid
// action: the docked action when docked or with external displays, else the external-power action
// on AC, else the plain lid action; a lid-switch block lock of another program (a desktop keeping
// the lid from suspending while an external display is attached) overrides it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

struct LogindLidSettings {
    std::optional<std::string> handleLidSwitch;
    // Empty or absent: logind falls back to handleLidSwitch.
    std::optional<std::string> handleLidSwitchExternalPower;
    std::optional<std::string> handleLidSwitchDocked;
    std::optional<bool> docked;
    bool onExternalPower = false;
    bool lidSwitchBlockedByOthers = false;
};

bool isSleepingLidAction(std::string_view action);

// Absent when logind's lid action could not be read.
std::optional<bool> lidSwitchSleeps(const LogindLidSettings& settings);

} // namespace lumivale
