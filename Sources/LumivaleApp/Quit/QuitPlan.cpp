#include "LumivaleApp/Quit/QuitPlan.h"

namespace lumivale::app {

QuitPlan planQuit(bool sessionActive, bool holdingLease, bool systemPoweringOff, QuitCause cause, bool sessionEnding) {
    if (!sessionActive && !holdingLease) return {};
    const bool forSessionEnd = cause == QuitCause::sessionEnd || sessionEnding;
    return {.waitForRelease = true, .forceSleepIfLidClosed = !systemPoweringOff && !forSessionEnd};
}

} // namespace lumivale::app
