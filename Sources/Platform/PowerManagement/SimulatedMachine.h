// A simulated laptop kept in a folder, so that the helper daemon can run unprivileged and be
// tested end to end on any machine. Each setting is a small text file named after it; an absent
// file is an unknown value. The helper writes "sleep-disabled" and appends one line per forced
// sleep to "forced-sleeps"; scripts and tests drive the rest (see lumivale-simctl) and send power
// events as datagrams to "events.sock", which the helper's SimulatedPowerEventSource binds.
#pragma once

#include "Platform/PowerManagement/PowerEvent.h"

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

// A simulated machine's folder or one of its files could not be created, read or written, or a
// value is not valid for its setting.
class SimulatedMachineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SimulatedSetting {
    ac,                   // true | false
    battery,              // none | unknown | percent ("80") | current/maximum ("4975/5000")
    charging,             // true | false
    current,              // battery current in mA, negative while discharging
    timeToEmpty,          // minutes
    lid,                  // open | closed
    clamshell,            // true | false: closing the lid puts the machine to sleep
    thermal,              // nominal | fair | serious | critical, or the raw state 0 to 3
    lowPower,             // true | false
    sleepDisabled,        // true | false
    failSetSleepDisabled, // none | not-privileged | unavailable | failed | ignore (accept, change nothing)
    failSleep,            // none | not-privileged | unavailable | failed
};

struct SimulatedSettingInfo {
    SimulatedSetting setting;
    std::string_view name;     // on the command line
    std::string_view fileName; // in the folder
    // Writing "unknown" removes the file.
    bool mayBeUnknown;
    // The event that a change of the setting is announced with, if any.
    std::optional<PowerEventKind> announcedAs;
};

inline constexpr std::array<SimulatedSettingInfo, 12> simulatedSettings{{
    {SimulatedSetting::ac, "ac", "ac", true, PowerEventKind::powerSourceChanged},
    {SimulatedSetting::battery, "battery", "battery", false, PowerEventKind::powerSourceChanged},
    {SimulatedSetting::charging, "charging", "battery-charging", true, PowerEventKind::powerSourceChanged},
    {SimulatedSetting::current, "current", "battery-current", true, PowerEventKind::powerSourceChanged},
    {SimulatedSetting::timeToEmpty, "time-to-empty", "battery-time-to-empty", true, PowerEventKind::powerSourceChanged},
    {SimulatedSetting::lid, "lid", "lid", true, PowerEventKind::lidChanged},
    {SimulatedSetting::clamshell, "clamshell", "clamshell-causes-sleep", true, PowerEventKind::lidChanged},
    // Thermal changes have no event of their own; announcing them as a power change makes the
    // helper look at the machine at once instead of at its next periodic tick.
    {SimulatedSetting::thermal, "thermal", "thermal", true, PowerEventKind::powerSourceChanged},
    {SimulatedSetting::lowPower, "low-power", "low-power", true, std::nullopt},
    {SimulatedSetting::sleepDisabled, "sleep-disabled", "sleep-disabled", true, std::nullopt},
    {SimulatedSetting::failSetSleepDisabled, "fail-set-sleep-disabled", "fail-set-sleep-disabled", false, std::nullopt},
    {SimulatedSetting::failSleep, "fail-sleep", "fail-sleep", false, std::nullopt},
}};

const SimulatedSettingInfo& settingInfo(SimulatedSetting setting);
std::optional<SimulatedSetting> simulatedSettingNamed(std::string_view name);

// Values parsed from the files.
std::optional<bool> parseSimulatedBool(std::string_view text);
std::optional<long long> parseSimulatedInteger(std::string_view text);
// 0 to 3 from a level name or a raw number; absent for anything else.
std::optional<int> parseSimulatedThermal(std::string_view text);
// The capacity pair of a battery value; absent for "unknown" or a malformed value.
std::optional<std::pair<long long, long long>> parseSimulatedCapacity(std::string_view text);
// Whether `value` may be stored for `setting` (after "unknown" was handled).
bool isValidSimulatedValue(SimulatedSetting setting, std::string_view value);

// "going-down logout" and back; the name defaults to the kind's text.
std::string encodeSimulatedEvent(const PowerEvent& event);
std::optional<PowerEvent> decodeSimulatedEvent(std::string_view datagram);

class SimulatedMachine {
public:
    static constexpr std::string_view forcedSleepsFile = "forced-sleeps";
    static constexpr std::string_view eventSocketFile = "events.sock";

    explicit SimulatedMachine(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Makes the folder (mode 0700) if needed and puts a laptop in it: on AC, battery at 80 %,
    // not charging, lid open, closing the lid sleeps, nominal thermal state, no low-power mode,
    // SleepDisabled off, no forced sleeps and no injected failures.
    static SimulatedMachine create(const std::filesystem::path& folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path fileOf(SimulatedSetting setting) const;
    std::filesystem::path eventSocketPath() const { return folder_ / eventSocketFile; }

    // The file's text without trailing white space; absent when the file does not exist or
    // cannot be read.
    std::optional<std::string> read(SimulatedSetting setting) const;
    // Replaces the file atomically; "unknown" removes it where the setting allows. Throws
    // SimulatedMachineError for an invalid value or a failed write.
    void write(SimulatedSetting setting, std::string_view value) const;

    // One line per forced sleep; throws SimulatedMachineError when the record cannot be written.
    void recordForcedSleep(std::string_view line) const;
    std::vector<std::string> forcedSleeps() const;

    // Sends an event to the helper watching this machine, without blocking. Returns false when
    // no helper is watching; throws SimulatedMachineError for any other failure.
    bool sendEvent(const PowerEvent& event) const;

private:
    std::filesystem::path folder_;
};

} // namespace lumivale
