/*
 * Builds small imitations of the kernel's power supply folder in a fixture tree and compares what
 * readPowerSupplies makes of them with the expected sources and providing power source. Nothing is
 * read from the real machine, because the tree's root is passed in and the paths are laid out
 * beneath it. The cases cover unit conversion, the sign of the current, merging of batteries,
 * skipped devices and the fallbacks used when no adapter gives an answer. The last case checks
 * logindSeesExternalPower, which judges the same folder by different rules.
 */
#include "Platform/PowerManagement/PowerSupplySysfs.h"
#include "Support/FixtureTree.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using testing::FixtureTree;

// Writes the two files an adapter needs here. The type matters as much as the online value: a
// "USB" supply and a "Mains" supply are treated differently by logindSeesExternalPower.
void adapter(const FixtureTree& tree, std::string_view name, std::string_view type, std::string_view online) {
    const std::string base = "sys/class/power_supply/" + std::string{name} + "/";
    tree.file(base + "type", type).file(base + "online", online);
}

TEST(PowerSupplySysfs, LaptopChargingOnAC) {
    FixtureTree tree;
    adapter(tree, "AC", "Mains", "1");
    tree.file("sys/class/power_supply/BAT0/type", "Battery")
        .file("sys/class/power_supply/BAT0/present", "1")
        .file("sys/class/power_supply/BAT0/capacity", "57")
        .file("sys/class/power_supply/BAT0/status", "Charging")
        .file("sys/class/power_supply/BAT0/current_now", "1500000");

    auto info = readPowerSupplies(tree.root());
    // ASSERT ends the test here if the optional is empty, so the lines below never dereference
    // nothing.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->providingPowerSourceType, "AC Power");
    ASSERT_EQ(info->sources.size(), 1u);
    // With only a percentage to go on, the capacity is 57 of 100. The current file is in
    // microamps, so 1500000 becomes 1500 mA, positive because the battery is charging. There is no
    // time file, hence the empty last field.
    PowerSourceDescription expected{"BAT0", "InternalBattery", 57, 100, true, 1500, std::nullopt};
    EXPECT_EQ(info->sources[0], expected);
}

// This battery has no "present" file and is still counted; only an explicit 0 there marks an empty
// bay, as a later test shows.
TEST(PowerSupplySysfs, EnergyReportingBatteryOnBatteryPower) {
    FixtureTree tree;
    adapter(tree, "ADP1", "Mains", "0");
    tree.file("sys/class/power_supply/BAT1/type", "Battery")
        .file("sys/class/power_supply/BAT1/status", "Discharging")
        .file("sys/class/power_supply/BAT1/energy_now", "4975000")
        .file("sys/class/power_supply/BAT1/energy_full", "5000000")
        // Only power and voltage: 10 W at 12 V is 833 mA, drawn from the battery.
        .file("sys/class/power_supply/BAT1/power_now", "10000000")
        .file("sys/class/power_supply/BAT1/voltage_now", "12000000")
        .file("sys/class/power_supply/BAT1/time_to_empty_now", "3630");

    auto info = readPowerSupplies(tree.root());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->providingPowerSourceType, "Battery Power");
    ASSERT_EQ(info->sources.size(), 1u);
    // The energy values are passed on unscaled, 4975000 of 5000000, and not reduced to a
    // percentage. The remaining time is given in seconds and reported in whole minutes: 3630 s is
    // 60.5 minutes and comes out as 60.
    PowerSourceDescription expected{"BAT1", "InternalBattery", 4975000, 5000000, false, -833, 60};
    EXPECT_EQ(info->sources[0], expected);
}

// Drivers disagree on whether current_now is signed, so the status decides the sign where it can:
// negative for discharging, positive for charging, whatever sign the file has. A negative reading
// under another status is kept as it is. A positive one under "Unknown" could be either a
// magnitude or a true sign, so no current is reported.
TEST(PowerSupplySysfs, CurrentSignFollowsTheStatus) {
    struct Case {
        std::string_view status;
        std::string_view microamps;
        std::optional<std::int64_t> milliamps;
    };
    const Case cases[] = {
        {"Discharging", "800000", -800}, // the ACPI driver reports a magnitude
        {"Discharging", "-800000", -800},    {"Charging", "-800000", 800}, {"Not charging", "0", 0},
        {"Full", "-300000", -300}, // a signed driver's reading needs no status
        {"Unknown", "300000", std::nullopt},
    };
    for (const auto& c : cases) {
        FixtureTree tree;
        tree.file("sys/class/power_supply/BAT0/type", "Battery")
            .file("sys/class/power_supply/BAT0/status", c.status)
            .file("sys/class/power_supply/BAT0/current_now", c.microamps);
        auto info = readPowerSupplies(tree.root());
        // The size is checked together with the optional because sources[0] is read next; a
        // failure here ends the whole test, not just this round of the loop.
        ASSERT_TRUE(info && info->sources.size() == 1);
        EXPECT_EQ(info->sources[0].currentMilliamps, c.milliamps) << c.status << " " << c.microamps;
    }
}

// A laptop with a built-in and a swappable battery: one internal battery holding the charge of both,
// so that whoever reads the first or the last battery sees the machine's charge.
TEST(PowerSupplySysfs, TwoBatteriesAreOneInternalBattery) {
    // Writes both energy and percentage for a battery, so the case below also shows that the
    // energy values win when both are there.
    const auto battery = [](FixtureTree& tree, const std::string& name, const char* status, const char* now,
                            const char* full, const char* percent, const char* microamps) {
        const std::string folder = "sys/class/power_supply/" + name + "/";
        tree.file(folder + "type", "Battery")
            .file(folder + "status", status)
            .file(folder + "energy_now", now)
            .file(folder + "energy_full", full)
            .file(folder + "capacity", percent)
            .file(folder + "current_now", microamps);
    };
    {
        FixtureTree tree;
        battery(tree, "BAT0", "Not charging", "22000000", "24000000", "92", "0");    // 24 Wh, nearly full, idle
        battery(tree, "BAT1", "Discharging", "3600000", "72000000", "5", "2000000"); // 72 Wh, nearly empty, in use
        const auto info = readPowerSupplies(tree.root());
        ASSERT_TRUE(info);
        ASSERT_EQ(info->sources.size(), 1u);
        // Charge and capacity are summed: 22000000 + 3600000 = 25600000 of 24000000 + 72000000 =
        // 96000000. Averaging the percentages would give 48.5 % instead, since it ignores that the
        // nearly empty battery is three times as large. The currents add up too, 0 and -2000 mA.
        const PowerSourceDescription expected{"BAT0+BAT1", "InternalBattery", 25600000, 96000000, false,
                                              -2000,       std::nullopt};
        EXPECT_EQ(info->sources[0], expected); // 27 %, not 92 % or 5 %
        // One discharging battery is enough for battery power, even though the other one is idle.
        EXPECT_EQ(info->providingPowerSourceType, std::string{ProvidingPowerSource::battery});
    }
    {
        // Percentages only: their average, kept to a hundredth of a percent.
        FixtureTree tree;
        tree.file("sys/class/power_supply/BAT0/type", "Battery").file("sys/class/power_supply/BAT0/capacity", "80");
        tree.file("sys/class/power_supply/BAT1/type", "Battery")
            .file("sys/class/power_supply/BAT1/capacity", "15")
            .file("sys/class/power_supply/BAT1/status", "Charging");
        const auto info = readPowerSupplies(tree.root());
        ASSERT_TRUE(info);
        ASSERT_EQ(info->sources.size(), 1u);
        // (80 + 15) / 2 = 47.5 %, which a scale of 100 could not hold as an integer; on a scale of
        // 10000 it is 4750.
        EXPECT_EQ(info->sources[0].currentCapacity, 4750);
        EXPECT_EQ(info->sources[0].maxCapacity, 10000);
        // BAT0 has no status at all, so the charging state comes from BAT1 alone.
        EXPECT_EQ(info->sources[0].isCharging, true);
    }
}

// Two batteries must drop out for different reasons: one has the scope "Device", so it powers a
// peripheral, and the other reports present as 0.
TEST(PowerSupplySysfs, SkipsPeripheralsAndEmptyBaysAndKeepsUPS) {
    FixtureTree tree;
    tree.file("sys/class/power_supply/hidpp_battery_0/type", "Battery")
        .file("sys/class/power_supply/hidpp_battery_0/scope", "Device")
        .file("sys/class/power_supply/hidpp_battery_0/capacity", "40")
        .file("sys/class/power_supply/BAT1/type", "Battery")
        .file("sys/class/power_supply/BAT1/present", "0")
        .file("sys/class/power_supply/ups/type", "UPS")
        .file("sys/class/power_supply/ups/capacity", "90");

    auto info = readPowerSupplies(tree.root());
    ASSERT_TRUE(info);
    ASSERT_EQ(info->sources.size(), 1u);
    EXPECT_EQ(info->sources[0].type, "UPS");
    EXPECT_EQ(info->sources[0].currentCapacity, 90);
    // No adapter and no internal battery: a desktop on mains power.
    EXPECT_EQ(info->providingPowerSourceType, "AC Power");
}

// With no adapter folder, the battery status is the only evidence. "Full" and "Not charging" count
// as AC because the battery is not being drained, while "Unknown" leaves the answer empty.
TEST(PowerSupplySysfs, ProvidingSourceWithoutAdapterReadings) {
    struct Case {
        std::string_view batteryStatus;
        std::optional<std::string> providing;
    };
    const Case cases[] = {
        {"Discharging", "Battery Power"}, {"Charging", "AC Power"},  {"Full", "AC Power"},
        {"Not charging", "AC Power"},     {"Unknown", std::nullopt},
    };
    for (const auto& c : cases) {
        FixtureTree tree;
        tree.file("sys/class/power_supply/BAT0/type", "Battery")
            .file("sys/class/power_supply/BAT0/status", c.batteryStatus);
        auto info = readPowerSupplies(tree.root());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->providingPowerSourceType, c.providing) << c.batteryStatus;
    }
}

// A charging battery outweighs an adapter that reads offline: the charge must come from somewhere,
// even if this port is not the one supplying it.
TEST(PowerSupplySysfs, ChargingBatteryMeansACEvenWithAnOfflineUSBPort) {
    FixtureTree tree;
    adapter(tree, "ucsi-source-psy-USBC000:001", "USB", "0");
    tree.file("sys/class/power_supply/BAT0/type", "Battery").file("sys/class/power_supply/BAT0/status", "Charging");
    EXPECT_EQ(readPowerSupplies(tree.root())->providingPowerSourceType, "AC Power");
}

// Separates "cannot tell" from "nothing there". Without the folder the result is empty; with an
// empty folder there is a result with no sources, read as a desktop on AC. The first read must
// therefore come before the folder is made.
TEST(PowerSupplySysfs, MissingClassFolderIsNoInformation) {
    FixtureTree tree;
    EXPECT_EQ(readPowerSupplies(tree.root()), std::nullopt);
    tree.folder("sys/class/power_supply");
    auto info = readPowerSupplies(tree.root());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->sources.empty());
    EXPECT_EQ(info->providingPowerSourceType, "AC Power");
}

// No supplies at all counts as external power. Once a mains supply exists, its online value
// decides, and the online USB port in the last tree does not make up for the offline adapter.
TEST(PowerSupplySysfs, ExternalPowerAsLogindSeesIt) {
    FixtureTree none, online, offline;
    adapter(online, "AC", "Mains", "1");
    adapter(offline, "AC", "Mains", "0");
    // A USB port is not a mains supply for logind.
    adapter(offline, "usb", "USB", "1");
    EXPECT_TRUE(logindSeesExternalPower(none.root()));
    EXPECT_TRUE(logindSeesExternalPower(online.root()));
    EXPECT_FALSE(logindSeesExternalPower(offline.root()));
}

} // namespace
} // namespace lumivale
