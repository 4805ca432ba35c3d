/*
 * Checks how readings of the lid, heat, power profile and kernel events are derived from raw text
 * and bytes. The file-based tests write a small tree of sysfs or procfs files and hand its root to
 * a reader, so the machine running them has no say in the result. The event and policy tests pass
 * values in directly and need no tree. Readers that answer with an optional keep "cannot be told"
 * apart from "no", and the tests check both.
 */
#include "Platform/PowerManagement/KernelEvents.h"
#include "Platform/PowerManagement/LidSwitchPolicy.h"
#include "Platform/PowerManagement/LidSwitchSysfs.h"
#include "Platform/PowerManagement/PlatformProfile.h"
#include "Platform/PowerManagement/ThermalZones.h"
#include "PlatformTests/PowerManagement/PowerEventPrinting.h"
#include "Support/FixtureTree.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using namespace std::string_literals;
using testing::FixtureTree;

TEST(LidSwitchSysfs, AcpiLidState) {
    // `none` stays without files, as on a machine that lists no lid. The others use both LID0 and
    // LID, so the reader cannot rely on one folder name.
    FixtureTree closed, open, none, garbled;
    closed.file("proc/acpi/button/lid/LID0/state", "state:      closed");
    open.file("proc/acpi/button/lid/LID/state", "state:      open");
    // A word that is neither open nor closed must give no answer, not count as open.
    garbled.file("proc/acpi/button/lid/LID/state", "state:      ajar");
    EXPECT_EQ(readAcpiLidClosed(closed.root()), true);
    EXPECT_EQ(readAcpiLidClosed(open.root()), false);
    EXPECT_EQ(readAcpiLidClosed(none.root()), std::nullopt);
    EXPECT_EQ(readAcpiLidClosed(garbled.root()), std::nullopt);
}

TEST(LidSwitchSysfs, SwitchBitmapHasLid) {
    // The kernel prints the bitmap as hexadecimal words, the most significant first, and the lid
    // is bit 0 of the last word. So "3" (binary 11) and "0 21" (last word 100001) have it, while
    // "2" sets only bit 1 and "1 0" sets a bit in a higher word. Empty or unparsable text means no
    // lid.
    const std::pair<std::string_view, bool> cases[] = {
        {"1", true},    {"3", true},    {"2", false}, {"0", false},
        {"1 0", false}, {"0 21", true}, {"", false},  {"zz", false},
    };
    for (auto [bitmap, lid] : cases) EXPECT_EQ(switchCapabilitiesIncludeLid(bitmap), lid) << bitmap;
}

TEST(LidSwitchSysfs, LidSwitchFromInputDevicesOrAcpi) {
    // The `acpi` tree reports an open lid and must still count, since having a lid does not depend
    // on its position. The value 2 in the last tree is bit 1 alone, a switch device without a lid.
    FixtureTree input, acpi, tabletSwitchOnly;
    input.file("sys/class/input/input3/capabilities/sw", "1");
    acpi.file("proc/acpi/button/lid/LID0/state", "state:      open");
    tabletSwitchOnly.file("sys/class/input/input7/capabilities/sw", "2");
    EXPECT_TRUE(machineHasLidSwitch(input.root()));
    EXPECT_TRUE(machineHasLidSwitch(acpi.root()));
    EXPECT_FALSE(machineHasLidSwitch(tabletSwitchOnly.root()));
}

TEST(ThermalZones, HottestZonePastItsTripPointsDecides) {
    // Temperatures are text in thousandths of a degree Celsius, as sysfs gives them, so "85000" is
    // 85 °C.
    struct Zone {
        std::string temperature;
        std::vector<std::pair<std::string, std::string>> trips; // type, temperature
        // The default lets a case leave the mode out; only the disabled zone sets it.
        std::string mode = "enabled";
    };
    struct Case {
        const char* label;
        std::vector<Zone> zones;
        // 0 means no trip point that counts was reached, 1 passive, 2 hot and 3 critical.
        int state;
    };
    // Reaching a trip point exactly is enough: 100000 against a critical trip of 100000 gives 3. A
    // trip at 0 is passed over, or a zone at 30000 would read as critical. With two zones, the
    // first alone would give 1 and the second 2, and the result is 2.
    const std::vector<Case> cases = {
        {"no zones", {}, 0},
        {"below every trip", {{"40000", {{"passive", "80000"}, {"critical", "100000"}}}}, 0},
        {"passive reached", {{"85000", {{"passive", "80000"}, {"critical", "100000"}}}}, 1},
        {"hot reached", {{"95000", {{"passive", "80000"}, {"hot", "90000"}, {"critical", "100000"}}}}, 2},
        {"critical reached", {{"100000", {{"passive", "80000"}, {"critical", "100000"}}}}, 3},
        {"active trips only start fans", {{"70000", {{"active", "50000"}}}}, 0},
        {"unused trip at zero", {{"30000", {{"critical", "0"}}}}, 0},
        {"disabled zone", {{"120000", {{"critical", "100000"}}, "disabled"}}, 0},
        {"hottest of two", {{"85000", {{"passive", "80000"}}}, {"95000", {{"hot", "90000"}}}}, 2},
    };
    for (const auto& c : cases) {
        // A new tree for each case, so that zones written for one case cannot be read in the next.
        FixtureTree tree;
        for (std::size_t z = 0; z < c.zones.size(); ++z) {
            const std::string base = "sys/class/thermal/thermal_zone" + std::to_string(z) + "/";
            tree.file(base + "temp", c.zones[z].temperature).file(base + "mode", c.zones[z].mode);
            for (std::size_t t = 0; t < c.zones[z].trips.size(); ++t) {
                const std::string trip = base + "trip_point_" + std::to_string(t) + "_";
                tree.file(trip + "type", c.zones[z].trips[t].first).file(trip + "temp", c.zones[z].trips[t].second);
            }
        }
        // Cooling devices share the folder with the zones. Each case has one, even the case with
        // no zones, so the reader must pass over entries that are not zones.
        tree.file("sys/class/thermal/cooling_device0/type", "Processor");
        EXPECT_EQ(readThermalState(tree.root()), c.state) << c.label;
    }
}

TEST(PlatformProfile, LowPowerProfile) {
    FixtureTree lowPower, balanced, none;
    lowPower.file("sys/firmware/acpi/platform_profile", "low-power");
    balanced.file("sys/firmware/acpi/platform_profile", "balanced");
    EXPECT_EQ(readPlatformProfileLowPower(lowPower.root()), true);
    EXPECT_EQ(readPlatformProfileLowPower(balanced.root()), false);
    // Without the file the answer is absent, not false, so a caller can tell "no profile support"
    // from "not low power".
    EXPECT_EQ(readPlatformProfileLowPower(none.root()), std::nullopt);
}

TEST(LidSwitchPolicy, ActionLogindWouldTake) {
    struct Case {
        const char* label;
        // Filled by position: the actions for a closed lid, on external power and when docked,
        // then whether the machine is docked, is on external power, and has its lid switch held by
        // another program.
        LogindLidSettings settings;
        std::optional<bool> sleeps;
    };
    // The docked action outranks the one for external power, which outranks the plain one. An
    // empty external power action falls back to the plain one, so "hibernate" with "" on external
    // power still sleeps. A held lid switch prevents sleep even when the action is "suspend".
    const Case cases[] = {
        {"logind unknown", {}, std::nullopt},
        {"suspend on battery", {"suspend", "", "ignore", false, false, false}, true},
        {"lock on battery", {"lock", "", "ignore", false, false, false}, false},
        {"external power falls back to the lid action", {"hibernate", "", "ignore", false, true, false}, true},
        {"external power action", {"suspend", "lock", "ignore", false, true, false}, false},
        {"external power action only on AC", {"suspend", "lock", "ignore", false, false, false}, true},
        {"docked ignores", {"suspend", "suspend", "ignore", true, true, false}, false},
        {"docked suspends", {"lock", "lock", "suspend-then-hibernate", true, false, false}, true},
        {"docked unknown counts as undocked", {"suspend", "", "ignore", std::nullopt, false, false}, true},
        {"another program holds the lid switch", {"suspend", "", "ignore", false, false, true}, false},
        {"power off is no sleep", {"poweroff", "", "ignore", false, false, false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(lidSwitchSleeps(c.settings), c.sleeps) << c.label;
}

std::string uevent(std::initializer_list<std::string> fields) {
    std::string datagram;
    // The NUL is added as a char because a "\0" literal would append nothing. Fields "ab" and "c"
    // become five bytes, each field ended by its own NUL.
    for (const auto& field : fields) datagram += field + '\0';
    return datagram;
}

TEST(KernelEvents, PowerSupplyUevents) {
    auto charger =
        powerEventFromUevent(uevent({"change@/devices/LNXSYSTM:00/ACPI0003:00/power_supply/AC", "ACTION=change",
                                     "DEVPATH=/devices/LNXSYSTM:00/ACPI0003:00/power_supply/AC",
                                     "SUBSYSTEM=power_supply", "POWER_SUPPLY_NAME=AC", "POWER_SUPPLY_ONLINE=0"}));
    ASSERT_TRUE(charger);
    EXPECT_EQ(*charger, (PowerEvent{PowerEventKind::powerSourceChanged, "uevent power_supply/AC"}));

    // With no POWER_SUPPLY_NAME field, the name has to come from the last part of the device path,
    // here BAT0.
    auto unnamed = powerEventFromUevent(
        uevent({"add@/x/power_supply/BAT0", "DEVPATH=/x/power_supply/BAT0", "SUBSYSTEM=power_supply"}));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, "uevent power_supply/BAT0");

    // Refused are another subsystem, a datagram whose first field is not of the action@path form,
    // even though its subsystem matches, and an empty datagram.
    EXPECT_FALSE(powerEventFromUevent(uevent({"change@/devices/x/net/eth0", "SUBSYSTEM=net"})));
    EXPECT_FALSE(powerEventFromUevent(uevent({"libudev", "SUBSYSTEM=power_supply"})));
    EXPECT_FALSE(powerEventFromUevent(""));
}

TEST(KernelEvents, LidSwitchInputEvents) {
    input_event lid{};
    lid.type = EV_SW;
    lid.code = SW_LID;
    lid.value = 1;
    input_event tablet = lid;
    tablet.code = SW_TABLET_MODE;
    // Zeroed, its code equals SW_LID, which is 0, so only the check of the type can turn this
    // event down.
    input_event sync{};
    sync.type = EV_SYN;
    EXPECT_TRUE(isLidSwitchEvent(lid));
    EXPECT_FALSE(isLidSwitchEvent(tablet));
    EXPECT_FALSE(isLidSwitchEvent(sync));
}

} // namespace
} // namespace lumivale
