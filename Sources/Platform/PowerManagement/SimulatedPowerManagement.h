// Power management of a simulated machine (see SimulatedMachine): readings come from its files,
// SleepDisabled is its "sleep-disabled" file, and a forced sleep appends the time of the request
// to its "forced-sleeps" record. Failures can be injected through "fail-set-sleep-disabled" and
// "fail-sleep". Nothing carries the setting over a restart: a simulated helper that ends clears it.
#pragma once

#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/PowerManagement/SimulatedMachine.h"

#include <chrono>
#include <functional>

namespace lumivale {

class SimulatedPowerManagement final : public PowerManagement {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    explicit SimulatedPowerManagement(SimulatedMachine machine, WallClock wallClock = nullptr);

    std::optional<PowerSourcesInfo> powerSourcesInfo() override;
    std::optional<bool> lidClosed() override;
    std::optional<bool> clamshellCausesSleep() override;
    int thermalState() override;
    std::optional<bool> lowPowerModeEnabled() override;
    std::optional<bool> readSleepDisabled() override;
    void setSleepDisabled(bool disabled) override;
    void sleepSystem() override;
    std::optional<std::vector<std::string>> takeOverSleepDisabled() override { return std::nullopt; }
    void adoptCarriedSleepDisabled() override {}
    bool recordHandOver(std::string_view) override { return false; }
    bool handOverSleepDisabled(std::string_view) override { return false; }

private:
    std::optional<bool> readBool(SimulatedSetting setting) const;
    void throwInjectedFailure(SimulatedSetting setting, std::string_view operation) const;

    SimulatedMachine machine_;
    WallClock wallClock_;
};

// "2024-05-01T10:00:00.250Z": how a forced sleep is recorded.
std::string forcedSleepRecord(std::chrono::system_clock::time_point time);

} // namespace lumivale
