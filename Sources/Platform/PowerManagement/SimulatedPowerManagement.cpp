/*
 * Answers power queries and carries out power requests using a simulated machine's settings
 * instead of real hardware. Each query reads its setting afresh, so a change made by another
 * process shows up in the next reading. Text that is absent or does not parse becomes an absent
 * value, or 0 for the thermal state. The two requests first look for an injected failure, then
 * write to the machine, and turn its errors into PowerManagementError.
 */
#include "Platform/PowerManagement/SimulatedPowerManagement.h"

#include <cstdio>
#include <ctime>

namespace lumivale {

namespace {

using Kind = PowerManagementError::Kind;

struct InjectedFailure {
    std::string_view mode;
    Kind kind;
};
// The modes that throw. "ignore" is not among them because it reports success; setSleepDisabled
// handles it.
constexpr std::array<InjectedFailure, 3> injectedFailures{{
    {"not-privileged", Kind::notPrivileged},
    {"unavailable", Kind::unavailable},
    {"failed", Kind::failed},
}};

} // namespace

std::string forcedSleepRecord(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    // Integer division rounds toward zero, so times before 1970 need one second less. For -250 ms
    // the division gives 0, and the correct second is -1.
    if (milliseconds < 0 && milliseconds % 1000 != 0) --seconds;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0. The double remainder keeps the milliseconds in 0
    // to 999: -250 becomes 750, so that time prints as 1969-12-31T23:59:59.750Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(((milliseconds % 1000) + 1000) % 1000));
    return text;
}

SimulatedPowerManagement::SimulatedPowerManagement(SimulatedMachine machine, WallClock wallClock)
    : machine_(std::move(machine)), wallClock_(std::move(wallClock)) {
    // An empty clock, the default argument, is replaced here, so sleepSystem can call it without a
    // check.
    if (!wallClock_) wallClock_ = [] { return std::chrono::system_clock::now(); };
}

std::optional<bool> SimulatedPowerManagement::readBool(SimulatedSetting setting) const {
    auto text = machine_.read(setting);
    return text ? parseSimulatedBool(*text) : std::nullopt;
}

// The result itself is always present. Unknown details are left unset inside it, and a machine
// without a battery has an empty source list.
std::optional<PowerSourcesInfo> SimulatedPowerManagement::powerSourcesInfo() {
    PowerSourcesInfo info;
    if (auto ac = readBool(SimulatedSetting::ac))
        info.providingPowerSourceType = std::string{*ac ? ProvidingPowerSource::ac : ProvidingPowerSource::battery};
    auto battery = machine_.read(SimulatedSetting::battery);
    // Any text but "none" adds a battery, even if its capacity does not parse; the other readings
    // are still filled in then.
    if (battery && *battery != "none") {
        PowerSourceDescription description;
        description.name = "BAT0";
        description.type = std::string{PowerSourceType::internalBattery};
        if (auto capacity = parseSimulatedCapacity(*battery)) {
            description.currentCapacity = capacity->first;
            description.maxCapacity = capacity->second;
        }
        description.isCharging = readBool(SimulatedSetting::charging);
        if (auto current = machine_.read(SimulatedSetting::current))
            if (auto value = parseSimulatedInteger(*current)) description.currentMilliamps = *value;
        if (auto minutes = machine_.read(SimulatedSetting::timeToEmpty))
            if (auto value = parseSimulatedInteger(*minutes)) description.timeToEmptyMinutes = *value;
        info.sources.push_back(std::move(description));
    }
    return info;
}

std::optional<bool> SimulatedPowerManagement::lidClosed() {
    auto lid = machine_.read(SimulatedSetting::lid);
    // An absent reading equals neither word, so it falls through to an absent result.
    if (lid == "closed") return true;
    if (lid == "open") return false;
    return std::nullopt;
}

std::optional<bool> SimulatedPowerManagement::clamshellCausesSleep() { return readBool(SimulatedSetting::clamshell); }

int SimulatedPowerManagement::thermalState() {
    auto text = machine_.read(SimulatedSetting::thermal);
    // The return type has no room for "unknown", so an unset or unparsable setting reads as 0.
    return text ? parseSimulatedThermal(*text).value_or(0) : 0;
}

std::optional<bool> SimulatedPowerManagement::lowPowerModeEnabled() { return readBool(SimulatedSetting::lowPower); }

std::optional<bool> SimulatedPowerManagement::readSleepDisabled() { return readBool(SimulatedSetting::sleepDisabled); }

// Returns normally when the mode is unset or not in the table, so the caller goes on with the real
// request.
void SimulatedPowerManagement::throwInjectedFailure(SimulatedSetting setting, std::string_view operation) const {
    auto mode = machine_.read(setting);
    if (!mode) return;
    for (const auto& failure : injectedFailures)
        if (*mode == failure.mode)
            throw PowerManagementError(failure.kind,
                                       std::string{operation} + " failed: injected " + std::string{failure.mode});
}

void SimulatedPowerManagement::setSleepDisabled(bool disabled) {
    throwInjectedFailure(SimulatedSetting::failSetSleepDisabled, "simulated SleepDisabled");
    // Reports success but leaves the file alone, so a later readSleepDisabled still gives the old
    // value. This lets a caller be tested against a request that silently had no effect.
    if (machine_.read(SimulatedSetting::failSetSleepDisabled) == "ignore") return;
    try {
        machine_.write(SimulatedSetting::sleepDisabled, disabled ? "true" : "false");
    } catch (const SimulatedMachineError& error) {
        throw PowerManagementError(PowerManagementError::Kind::unavailable,
                                   std::string{"simulated SleepDisabled failed: "} + error.what());
    }
}

void SimulatedPowerManagement::sleepSystem() {
    // Comes before the record is written, so a request that fails by injection leaves no line in
    // the forced-sleeps record.
    throwInjectedFailure(SimulatedSetting::failSleep, "simulated sleep");
    try {
        machine_.recordForcedSleep(forcedSleepRecord(wallClock_()));
    } catch (const SimulatedMachineError& error) {
        throw PowerManagementError(PowerManagementError::Kind::unavailable,
                                   std::string{"simulated sleep failed: "} + error.what());
    }
}

} // namespace lumivale
