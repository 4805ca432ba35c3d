// The helper's systemd unit through the service manager's D-Bus interface on the system bus:
// registered = the unit file is enabled; registering enables and starts the unit, unregistering
// stops and disables it, each waiting until its job has finished. The calls allow polkit to ask
// the user interactively, so each operation runs on a thread of its own and resumes the caller on
// the main executor.
#pragma once

#include "LumivaleAppKit/HelperInstallation/DaemonRegistration.h"
#include "Platform/Timers/TimerService.h"

#include <optional>
#include <string>

namespace lumivale {

class LiveDaemonRegistration final : public DaemonRegistration {
public:
    // `busAddress` absent: the system bus.
    LiveDaemonRegistration(std::string unitName, timers::Executor& main,
                           std::optional<std::string> busAddress = std::nullopt);

    async::Task<DaemonRegistrationStatus> status() override;
    async::Task<void> registerDaemon() override;
    async::Task<void> unregister() override;
    async::Task<void> restart() override;

    // The status for a unit-file state as systemd names it; nothing for an unknown unit.
    static DaemonRegistrationStatus statusForUnitFileState(const std::string& state);

private:
    std::string unitName_;
    timers::Executor& main_;
    std::optional<std::string> busAddress_;
};

} // namespace lumivale
