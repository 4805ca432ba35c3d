// Power management on a Linux laptop: readings from sysfs and procfs under `root`, logind and
// power-profiles-daemon on the system bus. SleepDisabled is a logind block lock on
// "sleep:idle:handle-lid-switch" held as a file descriptor; a forced sleep is logind's Suspend.
//
// With the service manager's descriptor store, a copy of the lock's descriptor stays stored while
// the lock is held, so that a restart of the helper never lets it go: the next process takes it
// over (and takes a lock of its own in its place), while a stop of the service closes it. Without
// a store the lock can never outlive this process.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/LogindManager.h"
#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/PowerManagement/SystemBus.h"
#include "Platform/ServiceManager/DescriptorStore.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    // Null: the lock ends with this process.
    std::shared_ptr<DescriptorStore> store;
    // Told what went wrong with the store where the operation itself goes on.
    std::function<void(std::string_view)> logProblem;
};

class LinuxPowerManagement final : public PowerManagement {
public:
    // What the lock blocks: idle and explicit sleep, and logind's own reaction to the lid.
    static constexpr const char* inhibitedOperations = "sleep:idle:handle-lid-switch";
    // Names in the descriptor store: the lock, and the record of when the leases run out that a
    // hand-over adds.
    static constexpr std::string_view storedLockName = "sleep-inhibitor";
    static constexpr std::string_view storedDeadlineName = "lease-deadline";

    explicit LinuxPowerManagement(LinuxPowerManagementOptions options = {});

    std::optional<PowerSourcesInfo> powerSourcesInfo() override;
    std::optional<bool> lidClosed() override;
    std::optional<bool> clamshellCausesSleep() override;
    int thermalState() override;
    std::optional<bool> lowPowerModeEnabled() override;

    // On exactly while logind lists a block lock of this process (a stored copy keeps one alive
    // after ours closed); when logind cannot be asked, our own lock state answers, so the setting
    // is never unreadable.
    std::optional<bool> readSleepDisabled() override;
    // Dropping a lock we do not hold does nothing; a lock we hold is taken again only when logind
    // no longer lists it, and the new one is taken before the old one closes. Dropping takes the
    // stored copy out first; throws PowerManagementError when the store still holds it.
    void setSleepDisabled(bool disabled) override;
    // "Operation in progress" (a sleep or shutdown already under way) counts as success.
    void sleepSystem() override;

    // Takes the lock handed in by the store (the writing end of logind's FIFO) and replaces it by
    // one of this process; reads the record of when the leases run out and stores its answer in
    // its place; every other descriptor handed in is taken out of the store.
    std::optional<double> takeOverSleepDisabled(double fallbackLeasesRunUntil) override;
    // Stores the record beside the stored lock and closes this process's copy.
    bool handOverSleepDisabled(double leasesRunUntil) override;

private:
    bool isOurSleepLock(const InhibitorInfo& inhibitor) const;
    // Makes `lock` the held one, stored in place of the previous one, which closes last.
    void hold(UniqueFd lock);
    // Stores the record of when the leases run out in place of the previous one.
    void recordLeasesRunUntil(double instant);
    void logProblem(std::string_view problem) const;

    LinuxPowerManagementOptions options_;
    SystemBus bus_;
    LogindManager logind_;
    UniqueFd sleepLock_;
    bool lockStored_ = false;
    bool recordStored_ = false;
    std::uint32_t pid_;
};

} // namespace lumivale
