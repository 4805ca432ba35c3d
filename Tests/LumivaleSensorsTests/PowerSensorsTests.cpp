#include "LumivaleSensors/PowerSensors.h"
#include "Platform/PowerManagement/InMemoryPowerManagement.h"
#include "Platform/PowerManagement/LinuxPowerManagement.h"
#include "Support/FixtureTree.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using PowerSensors::Power;
using testing::FixtureTree;

PowerSourceDescription battery(std::optional<std::int64_t> current, std::optional<std::int64_t> maximum,
                               std::optional<bool> charging = std::nullopt,
                               std::optional<std::int64_t> milliamps = std::nullopt,
                               std::optional<std::int64_t> minutesToEmpty = std::nullopt) {
    return {.name = "BAT0",
            .type = std::string{PowerSourceType::internalBattery},
            .currentCapacity = current,
            .maxCapacity = maximum,
            .isCharging = charging,
            .currentMilliamps = milliamps,
            .timeToEmptyMinutes = minutesToEmpty};
}

PowerSourcesInfo onAC(std::vector<PowerSourceDescription> sources) {
    return {std::string{ProvidingPowerSource::ac}, std::move(sources)};
}

TEST(PowerSensors, ReadsThePowerSources) {
    const PowerSourceDescription ups{
        .name = "ups", .type = std::string{PowerSourceType::ups}, .currentCapacity = 50, .maxCapacity = 100};
    const struct {
        const char* label;
        std::optional<PowerSourcesInfo> info;
        Power power;
    } cases[] = {
        {"no information at all", std::nullopt, {.onAC = true}},
        {"empty list on battery power",
         PowerSourcesInfo{std::string{ProvidingPowerSource::battery}, {}},
         {.onAC = false}},
        {"only a UPS", onAC({ups}), {.onAC = true}},
        {"no providing type",
         PowerSourcesInfo{std::nullopt, {battery(57, 100, false, 0)}},
         {.percent = 57, .onAC = true, .hasBattery = true, .isCharging = false, .isDischarging = false}},
        {"1 of 3",
         onAC({battery(1, 3, true)}),
         {.percent = 33, .hasBattery = true, .isCharging = true, .isDischarging = false}},
        {"2 of 3",
         onAC({battery(2, 3, true)}),
         {.percent = 67, .hasBattery = true, .isCharging = true, .isDischarging = false}},
        {"1 of 8 rounds away from zero",
         onAC({battery(1, 8, true)}),
         {.percent = 13, .hasBattery = true, .isCharging = true, .isDischarging = false}},
        {"above the maximum is not capped",
         onAC({battery(110, 100, true)}),
         {.percent = 110, .hasBattery = true, .isCharging = true, .isDischarging = false}},
        {"maximum 0", onAC({battery(5, 0, true)}), {.hasBattery = true, .isCharging = true, .isDischarging = false}},
        {"negative maximum",
         onAC({battery(5, -1, true)}),
         {.hasBattery = true, .isCharging = true, .isDischarging = false}},
        {"on AC, draining current",
         onAC({battery(50, 100, false, -300)}),
         {.percent = 50, .hasBattery = true, .isCharging = false, .isDischarging = true}},
        {"on AC, no current",
         onAC({battery(50, 100, false, 0)}),
         {.percent = 50, .hasBattery = true, .isCharging = false, .isDischarging = false}},
        {"time to empty 65535 is no evidence",
         onAC({battery(50, 100, false, std::nullopt, 65535)}),
         {.percent = 50, .hasBattery = true, .isCharging = false}},
        {"time to empty 90",
         onAC({battery(50, 100, false, std::nullopt, 90)}),
         {.percent = 50, .hasBattery = true, .isCharging = false, .isDischarging = true}},
        {"battery power drains whatever the battery says",
         PowerSourcesInfo{std::string{ProvidingPowerSource::battery}, {battery(40, 100, true, 500)}},
         {.percent = 40, .onAC = false, .hasBattery = true, .isCharging = true, .isDischarging = true}},
        {"the last battery decides; percent from the last usable pair",
         onAC({battery(30, 100, false, -100), battery(std::nullopt, std::nullopt, true)}),
         {.percent = 30, .hasBattery = true, .isCharging = true, .isDischarging = false}},
    };
    for (const auto& test : cases) {
        const Power power = PowerSensors::power(test.info);
        EXPECT_EQ(power.percent, test.power.percent) << test.label;
        EXPECT_EQ(power.onAC, test.power.onAC) << test.label;
        EXPECT_EQ(power.hasBattery, test.power.hasBattery) << test.label;
        EXPECT_EQ(power.isCharging, test.power.isCharging) << test.label;
        EXPECT_EQ(power.isDischarging, test.power.isDischarging) << test.label;
    }
}

TEST(PowerSensors, SnapshotCarriesEveryReading) {
    InMemoryPowerManagement machine;
    machine.sources = PowerSourcesInfo{std::string{ProvidingPowerSource::battery}, {battery(21, 100, false)}};
    machine.lid = true;
    machine.lowPower = std::nullopt; // unknown counts as off
    const std::pair<int, ThermalLevel> thermal[] = {{0, ThermalLevel::nominal},  {1, ThermalLevel::fair},
                                                    {2, ThermalLevel::serious},  {3, ThermalLevel::critical},
                                                    {7, ThermalLevel::critical}, {-1, ThermalLevel::critical}};
    for (const auto& [state, level] : thermal) {
        machine.thermal = state;
        const auto snapshot = PowerSensors::snapshot(machine, Date{1000.5}, {"claude"});
        EXPECT_EQ(snapshot, (SystemSnapshot{.batteryPercent = 21,
                                            .isOnAC = false,
                                            .isLowPowerMode = false,
                                            .thermal = level,
                                            .lidClosed = true,
                                            .hasBattery = true,
                                            .runningProcesses = {"claude"},
                                            .timestamp = Date{1000.5},
                                            .isCharging = false,
                                            .isDischarging = true}))
            << state;
    }
    machine.lowPower = true;
    EXPECT_TRUE(PowerSensors::snapshot(machine, Date{}, {}).isLowPowerMode);
}

// Whole machines as the kernel shows them, read through the helper's own Linux readers with no
// system bus to ask, so the files alone decide.
class MachineFixture : public ::testing::Test {
protected:
    SystemSnapshot read() {
        LinuxPowerManagement machine({.root = tree.root(),
                                      .busAddress = "unix:path=" + (tree.root() / "no-bus").string(),
                                      .callTimeout = std::chrono::milliseconds{100}});
        return PowerSensors::snapshot(machine, Date{5}, {});
    }
    void batteryFolder(std::string_view status, std::string_view capacity) {
        tree.file("sys/class/power_supply/BAT0/type", "Battery");
        tree.file("sys/class/power_supply/BAT0/scope", "System");
        tree.file("sys/class/power_supply/BAT0/present", "1");
        tree.file("sys/class/power_supply/BAT0/status", status);
        tree.file("sys/class/power_supply/BAT0/capacity", capacity);
    }
    void adapter(bool online) {
        tree.file("sys/class/power_supply/AC/type", "Mains");
        tree.file("sys/class/power_supply/AC/online", online ? "1" : "0");
    }
    void lid(std::string_view state) {
        tree.file("proc/acpi/button/lid/LID0/state", std::string("state:      ") + std::string(state));
    }
    void thermalZone(std::string_view temperature, std::string_view tripType, std::string_view tripTemperature) {
        tree.file("sys/class/thermal/thermal_zone0/temp", temperature);
        tree.file("sys/class/thermal/thermal_zone0/trip_point_0_type", tripType);
        tree.file("sys/class/thermal/thermal_zone0/trip_point_0_temp", tripTemperature);
    }

    FixtureTree tree;
};

TEST_F(MachineFixture, LaptopOnBattery) {
    adapter(false);
    batteryFolder("Discharging", "57");
    tree.file("sys/class/power_supply/BAT0/current_now", "1500000");
    lid("open");
    thermalZone("45000", "passive", "90000");
    tree.file("sys/firmware/acpi/platform_profile", "balanced");
    EXPECT_EQ(read(), (SystemSnapshot{.batteryPercent = 57,
                                      .isOnAC = false,
                                      .lidClosed = false,
                                      .hasBattery = true,
                                      .timestamp = Date{5},
                                      .isCharging = false,
                                      .isDischarging = true}));
}

TEST_F(MachineFixture, LaptopChargingOnACWithTheLidClosed) {
    adapter(true);
    batteryFolder("Charging", "80");
    lid("closed");
    thermalZone("95000", "passive", "90000");
    tree.file("sys/firmware/acpi/platform_profile", "low-power");
    EXPECT_EQ(read(), (SystemSnapshot{.batteryPercent = 80,
                                      .isOnAC = true,
                                      .isLowPowerMode = true,
                                      .thermal = ThermalLevel::fair,
                                      .lidClosed = true,
                                      .hasBattery = true,
                                      .timestamp = Date{5},
                                      .isCharging = true,
                                      .isDischarging = false}));
}

TEST_F(MachineFixture, DesktopWithoutBatteryOrLid) {
    adapter(true);
    tree.file("sys/class/power_supply/hidpp_battery_0/type", "Battery"); // a mouse
    tree.file("sys/class/power_supply/hidpp_battery_0/scope", "Device");
    tree.file("sys/class/power_supply/hidpp_battery_0/capacity", "12");
    thermalZone("106000", "critical", "105000");
    EXPECT_EQ(read(), (SystemSnapshot{.isOnAC = true, .thermal = ThermalLevel::critical, .timestamp = Date{5}}));
}

TEST_F(MachineFixture, NothingReadableGivesTheDefaults) {
    // A container: no power-supply class, no lid, no thermal zones, no platform profile.
    EXPECT_EQ(read(), (SystemSnapshot{.isOnAC = true, .timestamp = Date{5}}));
}

} // namespace
} // namespace lumivale
