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
#include <string>
#include <string_view>
#include <vector>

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

    // A record says what the setting stands for (the helper writes and reads it; this layer keeps
    // it beside the setting as it is).
    //
    // Makes the setting that the previous process handed over (or left behind when it died) this
    // process's own, still on, and returns the records that process kept of what it stood for
    // (an empty text for one that could not be read; none when it kept none). Absent when nothing
    // was carried over. Once, before anything else.
    virtual std::optional<std::vector<std::string>> takeOverSleepDisabled() = 0;
    // Where the take-over could not make the setting this process's own, it stays on through what
    // the previous process left: this tries again. Never fails; does nothing otherwise.
    virtual void adoptCarriedSleepDisabled() = 0;
    // While the setting is on: keeps `record` for the next process in place of the previous one,
    // so that a process that dies without a word still leaves a true record. False when it could
    // not; the next process then finds no record rather than a stale one, unless the store is
    // unreachable altogether.
    virtual bool recordHandOver(std::string_view record) = 0;
    // At exit, with the setting on: leaves it on past this process for the next one, with the
    // record. False when nothing can carry it: the setting is then still this process's to clear.
    virtual bool handOverSleepDisabled(std::string_view record) = 0;
};

} // namespace lumivale
