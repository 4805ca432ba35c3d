// A power control for the service's tests: the machine is a public snapshot, the sleep setting is
// stored apart from it (and shown in every snapshot), writes and sleeps are counted, and read-backs
// and failures can be scripted.
#pragma once

#include "LumivaleHelperKit/PowerControl.h"
#include "LumivaleHelperKit/PowerControlError.h"

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lumivale::testing {

class FakePowerControl final : public PowerControl {
public:
    // A laptop on AC power with a full battery and the lid open.
    PowerSnapshot machine{.batteryPercent = 100, .isOnAC = true, .hasBattery = true, .lidClosed = false};
    std::optional<bool> setting = false; // absent: unreadable
    bool writesTakeEffect = true;
    std::deque<std::optional<bool>> scriptedReadings; // answered before `setting`
    std::optional<PowerControlError> setFailure;
    std::optional<PowerControlError> sleepFailure;
    // What takeOverSleepDisabled() answers (once; an absent record: one unnamed lease until the
    // fallback); whether records and hand-overs are kept, and what was recorded and handed over.
    std::optional<std::optional<std::vector<CarriedLease>>> carried;
    bool handOverCarries = false;
    std::vector<std::vector<CarriedLease>> records;
    std::vector<std::vector<CarriedLease>> handOvers;
    // The record the next process would find: the last one kept, until a clear takes it out.
    std::optional<std::vector<CarriedLease>> storedRecord;
    // Called with the number of the snapshot about to be taken (1, 2, ...).
    std::function<void(int)> beforeSnapshot;

    std::vector<bool> writes;
    int reads = 0;
    int snapshots = 0;
    int sleeps = 0;

    PowerSnapshot snapshot() override {
        ++snapshots;
        if (beforeSnapshot) beforeSnapshot(snapshots);
        PowerSnapshot power = machine;
        power.sleepDisabled = setting.value_or(true);
        return power;
    }
    std::optional<bool> readSleepDisabled() override {
        ++reads;
        if (!scriptedReadings.empty()) {
            auto reading = scriptedReadings.front();
            scriptedReadings.pop_front();
            return reading;
        }
        return setting;
    }
    void setSleepDisabled(bool disabled) override {
        writes.push_back(disabled);
        if (setFailure) throw *setFailure;
        if (writesTakeEffect) setting = disabled;
        if (!disabled) storedRecord.reset();
    }
    void sleepSystem() override {
        if (sleepFailure) throw *sleepFailure;
        ++sleeps;
    }
    std::optional<std::vector<CarriedLease>> takeOverSleepDisabled(MonotonicInstant fallback) override {
        const auto answer = std::exchange(carried, {});
        if (!answer) return std::nullopt;
        return answer->value_or(std::vector<CarriedLease>{CarriedLease{.until = fallback}});
    }
    void adoptCarriedSleepDisabled() override {}
    bool recordHandOver(const std::vector<CarriedLease>& leases) override {
        records.push_back(leases);
        if (handOverCarries) storedRecord = leases;
        return handOverCarries;
    }
    bool handOverSleepDisabled(const std::vector<CarriedLease>& leases) override {
        handOvers.push_back(leases);
        if (handOverCarries) storedRecord = leases;
        return handOverCarries;
    }
};

} // namespace lumivale::testing
