// Power management on a Linux laptop: readings from sysfs and procfs under `root`, logind and
// power-profiles-daemon on the system bus. SleepDisabled is a logind block lock on
// "sleep:idle:handle-lid-switch" held as a file descriptor; a forced sleep is logind's Suspend.
//
// With the service manager's descriptor store, a copy of the lock's descriptor stays stored while
// the lock is held, beside the helper's record of what it stands for, so that a restart of the
// helper never lets it go: the next process takes it over (and takes a lock of its own in its
// place, or keeps the carried one while logind will not give it one), while a stop of the service
// closes it. Without a store the lock can never outlive this process. Whatever is stored is taken
// out by name at every clear and a removal that failed is made again, so a copy in the store never
// keeps the lock alive past the hold.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/LogindManager.h"
#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/PowerManagement/SystemBus.h"
#include "Platform/ServiceManager/DescriptorStore.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Names in the descriptor store: the lock, and the record of what it stands for (once only
    // the instant the leases ran until, hence the name).
    static constexpr std::string_view storedLockName = "sleep-inhibitor";
    static constexpr std::string_view storedRecordName = "lease-deadline";
    // Larger records are not ours.
    static constexpr std::size_t maxRecordSize = 16 * 1024;

    explicit LinuxPowerManagement(LinuxPowerManagementOptions options = {});

    std::optional<PowerSourcesInfo> powerSourcesInfo() override;
    std::optional<bool> lidClosed() override;
    std::optional<bool> clamshellCausesSleep() override;
    int thermalState() override;
    std::optional<bool> lowPowerModeEnabled() override;

    // On exactly while logind lists a block lock of this process (a stored copy keeps one alive
    // after ours closed), or, while the held lock is the one carried over, while logind keeps that
    // one. logind is asked only where that can be so: while this process holds a lock, or the store
    // may still hold a copy (before the take-over, after a failed removal). When logind cannot be
    // asked, such a lock counts as held, so the setting is never unreadable.
    std::optional<bool> readSleepDisabled() override;
    // A lock we hold is taken again only when logind no longer lists it, and the new one is taken
    // before the old one closes. Dropping takes the lock and the record out of the store by name
    // every time (so a removal that failed before is made again) and closes our lock; throws
    // PowerManagementError when the store may still hold the lock.
    void setSleepDisabled(bool disabled) override;
    // "Operation in progress" (a sleep or shutdown already under way) counts as success.
    void sleepSystem() override;

    // Takes the lock handed in by the store (the writing end of logind's FIFO) and replaces it by
    // one of this process, and returns the records handed in beside it (sealed memory files);
    // every other descriptor handed in is taken out of the store. Where logind refuses this
    // process's lock, the carried one stays held and stored in its place.
    std::optional<std::vector<std::string>> takeOverSleepDisabled() override;
    // While the carried lock is held, replaces it by one of this process where logind now gives one.
    void adoptCarriedSleepDisabled() override;
    // Stores the record, as a sealed memory file, beside the stored lock (storing the lock again
    // where that failed before).
    bool recordHandOver(std::string_view record) override;
    // Makes sure the lock and the record are stored, then closes this process's copy.
    bool handOverSleepDisabled(std::string_view record) override;

private:
    // Whether something is stored under a name of ours: a call that failed leaves it unknown (the
    // manager may have acted after all) until a removal succeeds.
    enum class Stored { no, yes, unknown };

    bool isOurSleepLock(const InhibitorInfo& inhibitor) const;
    // Makes `lock` the held one, stored in place of the previous one, which closes last.
    void hold(UniqueFd lock);
    // Whatever is stored under `name` goes; false, logged, when the store failed.
    bool removeStored(std::string_view name, Stored& state);
    // `fd` stored under `name` in place of what was there; nothing is added while a removal fails,
    // so the store never holds two under one name. False, logged, when it failed.
    bool storeUnder(std::string_view name, int fd, Stored& state);
    // The held lock stored, if it is not yet.
    bool storeHeldLock();
    void logProblem(std::string_view problem) const;

    LinuxPowerManagementOptions options_;
    SystemBus bus_;
    LogindManager logind_;
    UniqueFd sleepLock_;
    // The held lock is the one carried over: logind lists it under the process that took it.
    bool holdsCarried_ = false;
    // Until the take-over, whatever the previous process left may be there.
    Stored storedLock_;
    Stored storedRecord_;
    std::uint32_t pid_;
};

} // namespace lumivale
