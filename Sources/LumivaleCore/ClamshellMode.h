// The clamshell mode in which a machine with a closed lid keeps running on its own: on external
// power, with an external display, where closing the lid does not cause sleep. The helper does not
// force such a machine to sleep when a client releases its lease.
#pragma once

#include "LumivaleCore/PowerSnapshot.h"

namespace lumivale::ClamshellMode {

// Requires the sleep setting to be off, so it can only hold once the helper has cleared it.
constexpr bool keepsMacAwake(const PowerSnapshot& power, bool externalDisplayConnected) {
    return power.isOnAC && externalDisplayConnected && !power.sleepDisabled && power.clamshellCausesSleep == false;
}

} // namespace lumivale::ClamshellMode
