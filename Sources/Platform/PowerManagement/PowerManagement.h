// The machine's power management as the helper daemon and the application see it: the power
// sources, the lid, the thermal state and low-power mode to read, and the one setting the helper
// changes, SleepDisabled (while on, neither idle time nor closing the lid puts the machine to
// sleep), plus a request to sleep now. The setting can be carried over a restart of the helper:
// the ending process hands it over still on, and the next one takes it over.
//
// Readings never fail: what cannot be read is absent. The two writing operations throw
// PowerManagementError by value. Implementations: LinuxPowerManagement (sysfs, /proc and logind),
// SimulatedPowerManagement (a folder, for tests and demonstrations) and InMemoryPowerManagement
// (a unit-test double).
#pragma once

#include "Platform/PowerManagement/PowerManagementError.h"
#include "Platform/PowerManagement/PowerSources.h"

#include <optional>

namespace lumivale {

class PowerManagement {
public:
    virtual ~PowerManagement() = default;

    // Absent when the power sources cannot be enumerated at all.
    virtual std::optional<PowerSourcesInfo> powerSourcesInfo() = 0;
    // True when the lid is closed; absent on a machine without a lid or when it cannot be read.
    virtual std::optional<bool> lidClosed() = 0;
    // Whether closing the lid now would put the machine to sleep (not counting our own
    // SleepDisabled); absent when the system does not say.
    virtual std::optional<bool> clamshellCausesSleep() = 0;
    // 0 nominal, 1 fair, 2 serious, 3 critical.
    virtual int thermalState() = 0;
    virtual std::optional<bool> lowPowerModeEnabled() = 0;

    // Absent when the setting cannot be read.
    virtual std::optional<bool> readSleepDisabled() = 0;
    // Throws PowerManagementError.
    virtual void setSleepDisabled(bool disabled) = 0;
    // Asks the system to sleep now; returns once the request is accepted. Throws PowerManagementError.
    virtual void sleepSystem() = 0;

    // Instants below are CLOCK_BOOTTIME seconds.
    //
    // Makes the setting that the previous process handed over (or left behind when it died) this
    // process's own, still on, and returns until when it is held for the previous process's
    // clients: the instant that process said its leases run until, else `fallbackLeasesRunUntil`.
    // The answer is recorded for the next process, so that processes that die one after another
    // never stretch it. Absent when nothing was carried over. Once, before anything else.
    virtual std::optional<double> takeOverSleepDisabled(double fallbackLeasesRunUntil) = 0;
    // At exit, with the setting on: leaves it on past this process for the next one, with the
    // instant the leases run until. False when nothing can carry it: the setting is then still
    // this process's to clear.
    virtual bool handOverSleepDisabled(double leasesRunUntil) = 0;
};

} // namespace lumivale
