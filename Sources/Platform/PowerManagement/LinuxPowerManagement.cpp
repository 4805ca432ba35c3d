#include "Platform/PowerManagement/LinuxPowerManagement.h"

#include "CLumivaleConfig/LumivaleConfig.h"
#include "Platform/PowerManagement/BusErrorKinds.h"
#include "Platform/PowerManagement/LidSwitchPolicy.h"
#include "Platform/PowerManagement/LidSwitchSysfs.h"
#include "Platform/PowerManagement/PlatformProfile.h"
#include "Platform/PowerManagement/PowerSupplySysfs.h"
#include "Platform/PowerManagement/ThermalZones.h"
#include "Platform/SystemError/ErrnoText.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lumivale {

namespace {
const BusMethod activeProfileProperty{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles",
                                      "net.hadess.PowerProfiles", "ActiveProfile"};

constexpr unsigned recordSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// A lock as logind hands it out: the writing end of a FIFO whose reading end logind keeps.
bool isLockDescriptor(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_WRONLY;
}

// Whether logind still keeps the lock `fd` holds: it ends a lock by closing the FIFO's reading end,
// and a FIFO's writing end polls POLLERR once no reader is left. Unknown counts as kept, as an
// unanswered logind does.
bool lockKept(int fd) {
    pollfd end{fd, 0, 0};
    if (::poll(&end, 1, 0) < 0) return true;
    return (end.revents & (POLLERR | POLLNVAL)) == 0;
}

// The record as it is stored: a sealed memory file, which nobody can change once handed over.
UniqueFd sealedRecord(std::string_view text, std::string& problem) {
    UniqueFd record{::memfd_create("lease-record", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    if (!record) {
        problem = failedTo("create", "the hand-over record", errno);
        return {};
    }
    if (::write(record.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fcntl(record.get(), F_ADD_SEALS, recordSeals) != 0) {
        problem = failedTo("write", "the hand-over record", errno);
        return {};
    }
    return record;
}

// Only a record that can no longer change is read; empty when it is not such a record.
std::string readSealedRecord(int fd) {
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (static_cast<unsigned>(seals) & F_SEAL_WRITE) == 0) return {};
    std::string text(LinuxPowerManagement::maxRecordSize + 1, '\0');
    const ssize_t size = ::pread(fd, text.data(), text.size(), 0);
    if (size <= 0 || static_cast<std::size_t>(size) > LinuxPowerManagement::maxRecordSize) return {};
    text.resize(static_cast<std::size_t>(size));
    return text;
}
} // namespace

LinuxPowerManagement::LinuxPowerManagement(LinuxPowerManagementOptions options)
    : options_(std::move(options)), bus_(options_.busAddress, options_.callTimeout), logind_(bus_),
      storedLock_(options_.store ? Stored::unknown : Stored::no), storedRecord_(storedLock_),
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

void LinuxPowerManagement::logProblem(std::string_view problem) const {
    if (options_.logProblem) options_.logProblem(problem);
}

std::optional<bool> LinuxPowerManagement::readSleepDisabled() {
    // logind lists a lock by the process that took it: without ours, only a stored copy can be.
    const bool mayHold = sleepLock_ || storedLock_ != Stored::no;
    if (!mayHold) return false;
    // The carried lock is listed under the process that took it, like any other process's lock;
    // its FIFO tells whether logind keeps it.
    if (holdsCarried_) return lockKept(sleepLock_.get());
    BusFailure failure;
    auto inhibitors = logind_.listInhibitors(failure);
    // logind did not answer: on, always, since logind is asked only where a lock may be held, so
    // that nothing acts on a guess that it is off.
    if (!inhibitors) return true;
    return std::any_of(inhibitors->begin(), inhibitors->end(),
                       [this](const InhibitorInfo& inhibitor) { return isOurSleepLock(inhibitor); });
}

bool LinuxPowerManagement::removeStored(std::string_view name, Stored& state) {
    const auto removed = options_.store->remove(name);
    state = removed.ok() ? Stored::no : Stored::unknown;
    if (!removed.ok()) logProblem(removed.error().message);
    return removed.ok();
}

bool LinuxPowerManagement::storeUnder(std::string_view name, int fd, Stored& state) {
    if (state != Stored::no && !removeStored(name, state)) return false;
    const auto stored = options_.store->store(name, fd);
    state = stored.ok() ? Stored::yes : Stored::unknown;
    if (!stored.ok()) logProblem(stored.error().message);
    return stored.ok();
}

bool LinuxPowerManagement::storeHeldLock() {
    return storedLock_ == Stored::yes || storeUnder(storedLockName, sleepLock_.get(), storedLock_);
}

void LinuxPowerManagement::hold(UniqueFd lock) {
    // Stored in place of the previous one, which this process holds until the new one is in.
    if (options_.store && !storeUnder(storedLockName, lock.get(), storedLock_))
        logProblem("The sleep lock is not in the service manager's store; it will not outlive this process until "
                   "it is");
    sleepLock_ = std::move(lock);
    holdsCarried_ = false;
}

void LinuxPowerManagement::setSleepDisabled(bool disabled) {
    if (!disabled) {
        // By name every time: a copy whose removal failed, or whose store call failed although the
        // manager took it, would keep the lock alive with nothing held.
        bool lockGone = true;
        if (options_.store) {
            lockGone = removeStored(storedLockName, storedLock_);
            removeStored(storedRecordName, storedRecord_); // a stray record alone holds nothing
        }
        sleepLock_.reset();
        holdsCarried_ = false;
        if (!lockGone)
            throw PowerManagementError(PowerManagementError::Kind::failed,
                                       "The service manager's store may still hold the sleep lock");
        return;
    }
    // A lock logind still lists stays; one it forgot (it was restarted without it) is replaced.
    if (sleepLock_ && readSleepDisabled() == true) return;
    BusFailure failure;
    auto lock = logind_.inhibit(inhibitedOperations, options_.inhibitorWho, options_.inhibitorWhy, "block", failure);
    if (!lock) throw powerManagementError("logind Inhibit", failure);
    hold(std::move(*lock));
}

void LinuxPowerManagement::sleepSystem() {
    BusFailure failure;
    if (logind_.suspend(false, failure)) return;
    if (failure.errorName == operationInProgressError) return;
    throw powerManagementError("logind Suspend", failure);
}

std::optional<std::vector<std::string>> LinuxPowerManagement::takeOverSleepDisabled() {
    if (!options_.store) return std::nullopt;
    UniqueFd carried;
    std::vector<std::string> records;
    std::vector<std::string> strays;
    for (auto& descriptor : options_.store->takeHandedIn()) {
        const std::string what = "Descriptor '" + descriptor.name + "' handed in by the service manager";
        if (descriptor.name == storedLockName) {
            if (!carried && isLockDescriptor(descriptor.fd.get())) {
                carried = std::move(descriptor.fd);
                continue;
            }
            logProblem(what + " is not a lock; closed");
        } else if (descriptor.name == storedRecordName) {
            records.push_back(readSealedRecord(descriptor.fd.get()));
            if (records.back().empty()) logProblem(what + " is not a sealed record; closed");
            continue;
        } else {
            logProblem(what + " is not ours; closed");
        }
        if (std::find(strays.begin(), strays.end(), descriptor.name) == strays.end()) strays.push_back(descriptor.name);
    }
    // The manager hands in everything it holds: what was not handed in is not there. Anything
    // else would be handed in again at every start; a lock that is not a lock goes with them.
    storedLock_ = carried ? Stored::yes : Stored::no;
    storedRecord_ = records.empty() ? Stored::no : Stored::yes;
    for (const auto& name : strays)
        if (name != storedLockName || !carried)
            if (const auto removed = options_.store->remove(name); !removed.ok()) logProblem(removed.error().message);
    if (!carried) {
        if (storedRecord_ != Stored::no) removeStored(storedRecordName, storedRecord_);
        return std::nullopt;
    }

    sleepLock_ = std::move(carried);
    holdsCarried_ = true;
    adoptCarriedSleepDisabled();
    return records;
}

void LinuxPowerManagement::adoptCarriedSleepDisabled() {
    if (!holdsCarried_) return;
    // logind names a lock by the process that took it, and read-backs look for this process's:
    // a lock of its own replaces the carried one, which closes only once the new one is held.
    BusFailure failure;
    if (auto lock =
            logind_.inhibit(inhibitedOperations, options_.inhibitorWho, options_.inhibitorWhy, "block", failure))
        hold(std::move(*lock));
    else
        logProblem(powerManagementError("logind Inhibit", failure).message() +
                   (lockKept(sleepLock_.get()) ? "; keeping the carried lock" : "; the carried lock has ended"));
}

bool LinuxPowerManagement::recordHandOver(std::string_view record) {
    if (!options_.store || !sleepLock_ || !storeHeldLock()) return false;
    std::string problem;
    const UniqueFd sealed = sealedRecord(record, problem);
    if (!sealed) {
        logProblem(problem);
        // No record is safer than a stale one: the next process then assumes the longest time.
        removeStored(storedRecordName, storedRecord_);
        return false;
    }
    return storeUnder(storedRecordName, sealed.get(), storedRecord_);
}

bool LinuxPowerManagement::handOverSleepDisabled(std::string_view record) {
    if (!options_.store || !sleepLock_ || !storeHeldLock()) return false;
    // Without the record the next process assumes the longest time-to-live.
    recordHandOver(record);
    // The stored copy holds the lock now: until the next process takes it, or the service stops.
    sleepLock_.reset();
    holdsCarried_ = false;
    return true;
}

} // namespace lumivale
