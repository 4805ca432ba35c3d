#include "Platform/PowerManagement/LinuxPowerManagement.h"

#include "CLumivaleConfig/LumivaleConfig.h"
#include "Platform/PowerManagement/BusErrorKinds.h"
#include "Platform/PowerManagement/LidSwitchPolicy.h"
#include "Platform/PowerManagement/LidSwitchSysfs.h"
#include "Platform/PowerManagement/PlatformProfile.h"
#include "Platform/PowerManagement/PowerSupplySysfs.h"
#include "Platform/PowerManagement/ThermalZones.h"

#include <unistd.h>

#include <algorithm>

namespace lumivale {

namespace {
const BusMethod activeProfileProperty{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles",
                                      "net.hadess.PowerProfiles", "ActiveProfile"};
} // namespace

LinuxPowerManagement::LinuxPowerManagement(LinuxPowerManagementOptions options)
    : options_(std::move(options)), bus_(options_.busAddress, options_.callTimeout), logind_(bus_),
      pid_(static_cast<std::uint32_t>(::getpid())) {
    if (options_.inhibitorWho.empty()) options_.inhibitorWho = lumivale_config_app_name();
}

std::optional<PowerSourcesInfo> LinuxPowerManagement::powerSourcesInfo() { return readPowerSupplies(options_.root); }

std::optional<bool> LinuxPowerManagement::lidClosed() {
    BusFailure failure;
    auto closed = logind_.boolProperty("LidClosed", failure);
    if (closed == true) return true;
    // logind says "open" also on machines without a lid; only a lid switch makes that an answer.
    if (closed == false) return machineHasLidSwitch(options_.root) ? std::optional<bool>{false} : std::nullopt;
    return readAcpiLidClosed(options_.root);
}

std::optional<bool> LinuxPowerManagement::clamshellCausesSleep() {
    BusFailure failure;
    LogindLidSettings settings;
    settings.handleLidSwitch = logind_.stringProperty("HandleLidSwitch", failure);
    if (!settings.handleLidSwitch) return std::nullopt;
    settings.handleLidSwitchExternalPower = logind_.stringProperty("HandleLidSwitchExternalPower", failure);
    settings.handleLidSwitchDocked = logind_.stringProperty("HandleLidSwitchDocked", failure);
    settings.docked = logind_.boolProperty("Docked", failure);
    settings.onExternalPower = logindSeesExternalPower(options_.root);
    if (auto inhibitors = logind_.listInhibitors(failure)) {
        settings.lidSwitchBlockedByOthers =
            std::any_of(inhibitors->begin(), inhibitors->end(), [this](const InhibitorInfo& inhibitor) {
                return inhibitor.pid != pid_ && inhibitor.mode == "block" && inhibitor.inhibits("handle-lid-switch");
            });
    }
    return lidSwitchSleeps(settings);
}

int LinuxPowerManagement::thermalState() { return readThermalState(options_.root); }

std::optional<bool> LinuxPowerManagement::lowPowerModeEnabled() {
    BusFailure failure;
    if (auto profile = bus_.stringProperty(activeProfileProperty, failure)) return *profile == "power-saver";
    return readPlatformProfileLowPower(options_.root);
}

bool LinuxPowerManagement::isOurSleepLock(const InhibitorInfo& inhibitor) const {
    return inhibitor.pid == pid_ && inhibitor.mode == "block" && inhibitor.inhibits("sleep");
}

std::optional<bool> LinuxPowerManagement::readSleepDisabled() {
    // Without our fd no lock of ours can exist: logind drops a lock when its fd closes.
    if (!sleepLock_) return false;
    BusFailure failure;
    auto inhibitors = logind_.listInhibitors(failure);
    if (!inhibitors) return true;
    return std::any_of(inhibitors->begin(), inhibitors->end(),
                       [this](const InhibitorInfo& inhibitor) { return isOurSleepLock(inhibitor); });
}

void LinuxPowerManagement::setSleepDisabled(bool disabled) {
    if (!disabled) {
        sleepLock_.reset();
        return;
    }
    if (sleepLock_) {
        if (readSleepDisabled() == true) return;
        // logind no longer knows our lock (it was restarted without it): take a new one.
        sleepLock_.reset();
    }
    BusFailure failure;
    auto lock = logind_.inhibit(inhibitedOperations, options_.inhibitorWho, options_.inhibitorWhy, "block", failure);
    if (!lock) throw powerManagementError("logind Inhibit", failure);
    sleepLock_ = std::move(*lock);
}

void LinuxPowerManagement::sleepSystem() {
    BusFailure failure;
    if (logind_.suspend(false, failure)) return;
    if (failure.errorName == operationInProgressError) return;
    throw powerManagementError("logind Suspend", failure);
}

} // namespace lumivale
