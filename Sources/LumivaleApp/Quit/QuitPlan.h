// Whether quitting must first wait for the session to stop and the lease to go, and whether that
// release asks the helper to force sleep when the lid is closed. A quit for log-out, restart or
// shut-down, or one after the system announced that it powers off, never asks for forced sleep:
// the machine is going down or the user is leaving, not closing the lid on a held session.
#pragma once

namespace lumivale::app {

enum class QuitCause {
    user,       // the popover's quit, or a second instance asked to quit
    signal,     // SIGTERM, SIGINT or SIGHUP from outside
    sessionEnd, // log-out, restart or shut-down of the desktop session
};

struct QuitPlan {
    bool waitForRelease = false;
    bool forceSleepIfLidClosed = false;

    friend bool operator==(const QuitPlan&, const QuitPlan&) = default;
};

// `sessionEnding`: the system or the session reports that it is going down at the moment of the request.
QuitPlan planQuit(bool sessionActive, bool holdingLease, bool systemPoweringOff, QuitCause cause, bool sessionEnding);

} // namespace lumivale::app
