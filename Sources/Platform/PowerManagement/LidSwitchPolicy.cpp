/*
 * Picks the one lid action that applies to the given logind settings and tells whether it ends in
 * sleep.
 */
#include "Platform/PowerManagement/LidSwitchPolicy.h"

#include <algorithm>
#include <array>

namespace lumivale {

namespace {
// logind's HandleAction values that end in a sleep state; "lock", "ignore", "poweroff" and the
// rest do not.
constexpr std::array<std::string_view, 5> sleepingActions{"suspend", "hibernate", "hybrid-sleep",
                                                          "suspend-then-hibernate", "sleep"};
} // namespace

bool isSleepingLidAction(std::string_view action) {
    return std::find(sleepingActions.begin(), sleepingActions.end(), action) != sleepingActions.end();
}

std::optional<bool> lidSwitchSleeps(const LogindLidSettings& settings) {
    std::optional<std::string> action;
    // An unknown docked state counts as undocked. When docked, an absent docked action makes the
    // result absent; there is no fallback to the plain action.
    if (settings.docked.value_or(false)) {
        action = settings.handleLidSwitchDocked;
    } else if (settings.onExternalPower && settings.handleLidSwitchExternalPower &&
               !settings.handleLidSwitchExternalPower->empty()) {
        action = settings.handleLidSwitchExternalPower;
    } else {
        action = settings.handleLidSwitch;
    }
    // This comes before the block lock is considered, so an unreadable action stays unknown even
    // while a lock is held.
    if (!action) return std::nullopt;
    return isSleepingLidAction(*action) && !settings.lidSwitchBlockedByOthers;
}

} // namespace lumivale
