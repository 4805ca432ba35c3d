// Power management on a Linux laptop: readings from sysfs and procfs under `root`, logind and
// power-profiles-daemon on the system bus. SleepDisabled is a logind block lock on
// "sleep:idle:handle-lid-switch" held as a file descriptor, so it can never outlive this process;
// a forced sleep is logind's Suspend.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/LogindManager.h"
#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/PowerManagement/SystemBus.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace lumivale {

struct LinuxPowerManagementOptions {
    // Prefix of /sys and /proc.
    std::filesystem::path root = "/";
    // Absent: the system bus.
    std::optional<std::string> busAddress;
    std::chrono::microseconds callTimeout = std::chrono::milliseconds{500};
    // Shown by `systemd-inhibit --list`; empty: the application's name.
    std::string inhibitorWho;
    std::string inhibitorWhy = "A client asked to keep the system awake";
};

class LinuxPowerManagement final : public PowerManagement {
public:
    // What the lock blocks: idle and explicit sleep, and logind's own reaction to the lid.
    static constexpr const char* inhibitedOperations = "sleep:idle:handle-lid-switch";

    explicit LinuxPowerManagement(LinuxPowerManagementOptions options = {});

    std::optional<PowerSourcesInfo> powerSourcesInfo() override;
    std::optional<bool> lidClosed() override;
    std::optional<bool> clamshellCausesSleep() override;
    int thermalState() override;
    std::optional<bool> lowPowerModeEnabled() override;

    // On exactly while logind lists our block lock; when logind cannot be asked, our own lock
    // state answers, so the setting is never unreadable.
    std::optional<bool> readSleepDisabled() override;
    // Dropping a lock we do not hold does nothing; a lock we hold is taken again only when logind
    // no longer lists it.
    void setSleepDisabled(bool disabled) override;
    // "Operation in progress" (a sleep or shutdown already under way) counts as success.
    void sleepSystem() override;

private:
    bool isOurSleepLock(const InhibitorInfo& inhibitor) const;

    LinuxPowerManagementOptions options_;
    SystemBus bus_;
    LogindManager logind_;
    UniqueFd sleepLock_;
    std::uint32_t pid_;
};

} // namespace lumivale
