// A unit-test double of PowerManagement: readings are public fields, writes are recorded, and
// failures and SleepDisabled read-backs can be scripted.
#pragma once

#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/PowerManagement/PowerManagementError.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace lumivale {

class InMemoryPowerManagement final : public PowerManagement {
public:
    std::optional<PowerSourcesInfo> sources = PowerSourcesInfo{std::string{ProvidingPowerSource::ac}, {}};
    std::optional<bool> lid;
    std::optional<bool> clamshell;
    int thermal = 0;
    std::optional<bool> lowPower = false;

    // The stored setting; setSleepDisabled changes it unless it fails or writesTakeEffect is false.
    std::optional<bool> sleepDisabled = false;
    bool writesTakeEffect = true;
    // Returned one by one by readSleepDisabled() before it answers from sleepDisabled.
    std::deque<std::optional<bool>> scriptedReadings;
    std::optional<PowerManagementError> setSleepDisabledFailure;
    std::optional<PowerManagementError> sleepFailure;

    // What takeOverSleepDisabled() answers (once); whether records and hand-overs are kept.
    std::optional<std::vector<std::string>> carried;
    bool handOverCarries = false;

    std::vector<bool> setSleepDisabledCalls;
    std::vector<std::string> records;
    std::vector<std::string> handOvers;
    int sleepDisabledReads = 0;
    int sleepRequests = 0;

    std::optional<PowerSourcesInfo> powerSourcesInfo() override { return sources; }
    std::optional<bool> lidClosed() override { return lid; }
    std::optional<bool> clamshellCausesSleep() override { return clamshell; }
    int thermalState() override { return thermal; }
    std::optional<bool> lowPowerModeEnabled() override { return lowPower; }

    std::optional<bool> readSleepDisabled() override {
        ++sleepDisabledReads;
        if (!scriptedReadings.empty()) {
            auto reading = scriptedReadings.front();
            scriptedReadings.pop_front();
            return reading;
        }
        return sleepDisabled;
    }
    void setSleepDisabled(bool disabled) override {
        setSleepDisabledCalls.push_back(disabled);
        if (setSleepDisabledFailure) throw *setSleepDisabledFailure;
        if (writesTakeEffect) sleepDisabled = disabled;
    }
    void sleepSystem() override {
        if (sleepFailure) throw *sleepFailure;
        ++sleepRequests;
    }
    std::optional<std::vector<std::string>> takeOverSleepDisabled() override { return std::exchange(carried, {}); }
    void adoptCarriedSleepDisabled() override {}
    bool recordHandOver(std::string_view record) override {
        records.emplace_back(record);
        return handOverCarries;
    }
    bool handOverSleepDisabled(std::string_view record) override {
        handOvers.emplace_back(record);
        return handOverCarries;
    }
};

} // namespace lumivale
