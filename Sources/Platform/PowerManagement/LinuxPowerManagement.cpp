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
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>

namespace lumivale {

namespace {
const BusMethod activeProfileProperty{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles",
                                      "net.hadess.PowerProfiles", "ActiveProfile"};

constexpr std::size_t maxDeadlineRecord = 32;
constexpr unsigned deadlineSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// A lock as logind hands it out: the writing end of a FIFO whose reading end logind keeps.
bool isLockDescriptor(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_WRONLY;
}

// The record a hand-over stores: a sealed memory file holding the instant as a decimal number.
UniqueFd deadlineRecord(double leasesRunUntil, std::string& problem) {
    std::array<char, maxDeadlineRecord> text{};
    const auto [end, result] = std::to_chars(text.data(), text.data() + text.size(), leasesRunUntil);
    UniqueFd record{::memfd_create("lease-deadline", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    if (result != std::errc{} || !record) {
        problem = failedTo("create", "the lease deadline record", record ? EINVAL : errno);
        return {};
    }
    const auto size = static_cast<std::size_t>(end - text.data());
    if (::write(record.get(), text.data(), size) != static_cast<ssize_t>(size) ||
        ::fcntl(record.get(), F_ADD_SEALS, deadlineSeals) != 0) {
        problem = failedTo("write", "the lease deadline record", errno);
        return {};
    }
    return record;
}

// Only a record that can no longer change is read, and only a finite, non-negative instant counts.
std::optional<double> readDeadlineRecord(int fd) {
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (static_cast<unsigned>(seals) & F_SEAL_WRITE) == 0) return std::nullopt;
    std::array<char, maxDeadlineRecord> text{};
    const ssize_t size = ::pread(fd, text.data(), text.size(), 0);
    if (size <= 0 || static_cast<std::size_t>(size) == text.size()) return std::nullopt;
    double value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + size, value);
    if (result != std::errc{} || end != text.data() + size || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}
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

void LinuxPowerManagement::logProblem(std::string_view problem) const {
    if (options_.logProblem) options_.logProblem(problem);
}

std::optional<bool> LinuxPowerManagement::readSleepDisabled() {
    // Asked even without our fd: the store's copy keeps a lock alive until it is taken out.
    BusFailure failure;
    auto inhibitors = logind_.listInhibitors(failure);
    if (!inhibitors) return static_cast<bool>(sleepLock_);
    return std::any_of(inhibitors->begin(), inhibitors->end(),
                       [this](const InhibitorInfo& inhibitor) { return isOurSleepLock(inhibitor); });
}

void LinuxPowerManagement::hold(UniqueFd lock) {
    if (options_.store) {
        // Taken out by name before the new one goes in under it; meanwhile this process holds both.
        if (lockStored_)
            if (const auto error = options_.store->remove(storedLockName)) logProblem(error->message);
        const auto error = options_.store->store(storedLockName, lock.get());
        if (error) logProblem(error->message + "; the lock will not outlive this process");
        lockStored_ = !error;
    }
    sleepLock_ = std::move(lock);
}

void LinuxPowerManagement::recordLeasesRunUntil(double instant) {
    if (recordStored_)
        if (const auto error = options_.store->remove(storedDeadlineName)) logProblem(error->message);
    recordStored_ = false;
    std::string problem;
    const UniqueFd record = deadlineRecord(instant, problem);
    if (!record) return logProblem(problem);
    if (const auto error = options_.store->store(storedDeadlineName, record.get())) return logProblem(error->message);
    recordStored_ = true;
}

void LinuxPowerManagement::setSleepDisabled(bool disabled) {
    if (!disabled) {
        std::optional<DescriptorStoreError> kept;
        if (lockStored_) kept = options_.store->remove(storedLockName);
        if (recordStored_)
            if (const auto error = options_.store->remove(storedDeadlineName)) logProblem(error->message);
        lockStored_ = recordStored_ = false;
        sleepLock_.reset();
        if (kept) throw PowerManagementError(PowerManagementError::Kind::failed, kept->message);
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

std::optional<double> LinuxPowerManagement::takeOverSleepDisabled(double fallbackLeasesRunUntil) {
    if (!options_.store) return std::nullopt;
    UniqueFd carried;
    std::optional<double> leasesRunUntil;
    std::vector<std::string> dropped;
    for (auto& descriptor : options_.store->takeHandedIn()) {
        const std::string what = "Descriptor '" + descriptor.name + "' handed in by the service manager";
        if (descriptor.name == storedLockName) {
            if (!carried && isLockDescriptor(descriptor.fd.get())) {
                carried = std::move(descriptor.fd);
                continue;
            }
            logProblem(what + " is not a lock; closed");
        } else if (descriptor.name == storedDeadlineName) {
            if (!leasesRunUntil) leasesRunUntil = readDeadlineRecord(descriptor.fd.get());
            if (!leasesRunUntil) logProblem(what + " is not a sealed deadline record; closed");
        } else {
            logProblem(what + " is not ours; closed");
        }
        if (std::find(dropped.begin(), dropped.end(), descriptor.name) == dropped.end())
            dropped.push_back(descriptor.name);
    }
    // Anything else would be handed in again at every start, and the record is written anew
    // below; a lock that is not a lock goes with them.
    for (const auto& name : dropped)
        if (name != storedLockName || !carried)
            if (const auto error = options_.store->remove(name)) logProblem(error->message);
    if (!carried) return std::nullopt;

    sleepLock_ = std::move(carried);
    lockStored_ = true;
    const double until = leasesRunUntil.value_or(fallbackLeasesRunUntil);
    recordLeasesRunUntil(until);
    // logind names a lock by the process that took it, and read-backs look for this process's:
    // a lock of its own replaces the carried one, which closes only once the new one is held.
    BusFailure failure;
    if (auto lock =
            logind_.inhibit(inhibitedOperations, options_.inhibitorWho, options_.inhibitorWhy, "block", failure))
        hold(std::move(*lock));
    else logProblem(powerManagementError("logind Inhibit", failure).message() + "; keeping the carried lock");
    return until;
}

bool LinuxPowerManagement::handOverSleepDisabled(double leasesRunUntil) {
    if (!options_.store || !sleepLock_) return false;
    if (!lockStored_) {
        if (const auto error = options_.store->store(storedLockName, sleepLock_.get())) {
            logProblem(error->message);
            return false;
        }
        lockStored_ = true;
    }
    // Without the record the next process assumes the longest time-to-live.
    recordLeasesRunUntil(leasesRunUntil);
    // The stored copy holds the lock now: until the next process takes it, or the service stops.
    sleepLock_.reset();
    lockStored_ = recordStored_ = false;
    return true;
}

} // namespace lumivale
