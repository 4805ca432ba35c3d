/*
 * Checks how IOKitPowerAdapter translates between a power management backend and the helper's own
 * types. Readings go up as battery values and snapshots, backend failures come out as
 * PowerControlError, and leases are written to a record that a later process takes over. Most
 * tests set fields on an InMemoryPowerManagement and look at what the adapter makes of them; one
 * uses LinuxPowerManagement with a bus that cannot be reached.
 */
#include "LumivaleCore/HandOverRecord.h"
#include "LumivaleHelperKit/IOKitPowerAdapter.h"
#include "LumivaleHelperKit/PowerControlError.h"
#include "Platform/PowerManagement/InMemoryPowerManagement.h"
#include "Platform/PowerManagement/LinuxPowerManagement.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace lumivale {
namespace {

using Battery = IOKitPowerAdapter::BatteryReading;

// Current and time to empty stay unset, so a test that needs them adds them to the result. With
// only the capacities given, nothing tells whether the battery is discharging on AC.
PowerSourceDescription internalBattery(std::optional<std::int64_t> current, std::optional<std::int64_t> maximum) {
    PowerSourceDescription battery;
    battery.type = std::string(PowerSourceType::internalBattery);
    battery.currentCapacity = current;
    battery.maxCapacity = maximum;
    battery.isCharging = false;
    return battery;
}

PowerSourcesInfo sources(std::string_view providing, std::vector<PowerSourceDescription> list) {
    return PowerSourcesInfo{std::string(providing), std::move(list)};
}

struct BatteryCase {
    const char* name;
    std::optional<PowerSourcesInfo> info;
    Battery expected;
};

TEST(IOKitPowerAdapter, ReadsTheFirstInternalBattery) {
    // Listed ahead of the battery in one case below, where the expected 50 % shows that its own 10
    // % is passed over.
    PowerSourceDescription ups;
    ups.type = std::string(PowerSourceType::ups);
    ups.currentCapacity = 10;
    ups.maxCapacity = 100;
    auto discharging = internalBattery(50, 100);
    discharging.currentMilliamps = -500;
    auto idle = internalBattery(50, 100);
    // This value stands for an unknown time, so it must not count as a sign of discharging: the
    // expected answer stays empty.
    idle.timeToEmptyMinutes = 65535;
    auto charging = internalBattery(50, 100);
    charging.isCharging = true;

    // The percentage is current over maximum, rounded: 4950 of 5000 gives 99, 4975 gives 99.5 and
    // so 100, and 5100 gives 102. The last expected field tells whether the battery discharges.
    // Battery power makes it true even while the battery reports charging; on AC a negative
    // current makes it true, charging makes it false, and without either it stays empty.
    const BatteryCase cases[] = {
        {"nothing readable: AC without a battery", std::nullopt, Battery{}},
        {"only a UPS", sources(ProvidingPowerSource::battery, {ups}), Battery{.isOnAC = false}},
        {"providing type unknown counts as AC", PowerSourcesInfo{std::nullopt, {}}, Battery{}},
        {"99.0 %", sources(ProvidingPowerSource::ac, {internalBattery(4950, 5000)}),
         Battery{99, true, true, false, std::nullopt}},
        {"99.5 % rounds up", sources(ProvidingPowerSource::ac, {internalBattery(4975, 5000)}),
         Battery{100, true, true, false, std::nullopt}},
        {"above the maximum is not capped", sources(ProvidingPowerSource::ac, {internalBattery(5100, 5000)}),
         Battery{102, true, true, false, std::nullopt}},
        {"a maximum of 0 gives no percentage", sources(ProvidingPowerSource::ac, {internalBattery(10, 0)}),
         Battery{std::nullopt, true, true, false, std::nullopt}},
        {"on battery power it discharges", sources(ProvidingPowerSource::battery, {ups, charging}),
         Battery{50, false, true, true, true}},
        {"on AC with a negative current", sources(ProvidingPowerSource::ac, {discharging}),
         Battery{50, true, true, false, true}},
        {"on AC with an unknown time to empty", sources(ProvidingPowerSource::ac, {idle}),
         Battery{50, true, true, false, std::nullopt}},
        {"on AC while charging", sources(ProvidingPowerSource::ac, {charging}), Battery{50, true, true, true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(IOKitPowerAdapter::readBattery(c.info), c.expected) << c.name;
}

TEST(IOKitPowerAdapter, SnapshotReportsAnUnreadableSettingAsOnAndTheRawThermalState) {
    InMemoryPowerManagement machine;
    machine.lid = true;
    machine.clamshell = false;
    // The two ways of reading differ on purpose here: the snapshot has a plain yes or no and takes
    // the unreadable setting as on, while readSleepDisabled keeps it apart as an empty value.
    machine.sleepDisabled = std::nullopt;
    machine.thermal = 7;
    IOKitPowerAdapter adapter(machine);

    const PowerSnapshot snapshot = adapter.snapshot();
    EXPECT_TRUE(snapshot.sleepDisabled);
    EXPECT_EQ(adapter.readSleepDisabled(), std::nullopt);
    EXPECT_EQ(snapshot.lidClosed, true);
    EXPECT_EQ(snapshot.clamshellCausesSleep, false);
    EXPECT_EQ(snapshot.thermal, ThermalLevel::critical);

    // The adapter was built before these changes and still has to report them, so a snapshot must
    // read the machine anew and not reuse earlier values.
    machine.thermal = 2;
    machine.sleepDisabled = false;
    EXPECT_EQ(adapter.snapshot().thermal, ThermalLevel::serious);
    EXPECT_FALSE(adapter.snapshot().sleepDisabled);
}

TEST(IOKitPowerAdapter, TurnsPowerManagerRefusalsIntoPowerControlErrors) {
    using Kind = PowerManagementError::Kind;
    struct Case {
        PowerManagementError failure;
        PowerControlError expected;
        std::string text;
    };
    // The message travels on for unavailable and failed, but notPrivileged drops it. The error
    // number 5 of the last case does not show up in the expected error or its text.
    const Case cases[] = {
        {PowerManagementError(Kind::notPrivileged, "logind Inhibit: Access denied"), PowerControlError::notPrivileged(),
         "notPrivileged"},
        {PowerManagementError(Kind::unavailable, "no bus"), PowerControlError::unavailable("no bus"),
         "unavailable(\"no bus\")"},
        {PowerManagementError(Kind::failed, "logind Suspend: Input/output error", 5),
         PowerControlError::failed("logind Suspend: Input/output error"),
         "failed(\"logind Suspend: Input/output error\")"},
    };
    for (const auto& c : cases) {
        InMemoryPowerManagement machine;
        machine.setSleepDisabledFailure = c.failure;
        machine.sleepFailure = c.failure;
        IOKitPowerAdapter adapter(machine);
        // Only PowerControlError is caught, so a backend error that slipped through untranslated
        // would escape and fail the test.
        try {
            adapter.setSleepDisabled(true);
            ADD_FAILURE() << "no error";
        } catch (const PowerControlError& error) {
            EXPECT_EQ(error, c.expected);
            EXPECT_EQ(error.text(), c.text);
        }
        EXPECT_THROW(adapter.sleepSystem(), PowerControlError);
    }
}

// The Linux setting is our own logind lock: without a lock it reads off, never unreadable, even
// when logind cannot be reached at all.
TEST(IOKitPowerAdapter, LinuxSettingIsNeverUnreadable) {
    testing::TemporaryFolder folder;
    LinuxPowerManagementOptions options;
    options.root = folder.path();
    // The folder is new and nothing creates this socket, so connecting to the bus has to fail.
    options.busAddress = "unix:path=" + (folder.path() / "no-bus").string();
    LinuxPowerManagement machine(options);
    IOKitPowerAdapter adapter(machine);

    EXPECT_EQ(adapter.readSleepDisabled(), false);
    EXPECT_FALSE(adapter.snapshot().sleepDisabled);
    EXPECT_THROW(adapter.setSleepDisabled(true), PowerControlError);
    // The failed attempt must leave no trace: the setting still reads off, not on or unreadable.
    EXPECT_EQ(adapter.readSleepDisabled(), false);
}

// Whatever the helper records, however many leases and however long their client IDs and numbers,
// the next process reads back: within the size the store reads, within the entries the reader takes.
TEST(IOKitPowerAdapter, TheNextProcessReadsEveryRecordThisOneWrites) {
    std::vector<CarriedLease> leases;
    // Eight leases more than a record may hold, so that the second round below goes over the
    // limit.
    for (std::size_t i = 0; i < HandOverRecord::maxEntries + 8; ++i) {
        std::string clientID = std::to_string(i); // 64 characters, each client its own
        // Lease 12, for example, becomes 62 times "c" followed by "12".
        clientID.insert(0, 64 - clientID.size(), 'c');
        // The smallest 32-bit number takes 11 characters with its sign, the most such a number can
        // need. Dividing by i + 1 gives each lease its own huge instant and avoids a division by
        // zero for the first.
        leases.push_back(
            CarriedLease{clientID, std::numeric_limits<std::int32_t>::min(),
                         MonotonicInstant{std::numeric_limits<double>::max() / static_cast<double>(i + 1)}});
    }
    // The first round fills the record exactly, the second offers eight too many.
    for (const std::size_t count : {HandOverRecord::maxEntries, leases.size()}) {
        const std::vector<CarriedLease> written(leases.begin(), leases.begin() + static_cast<std::ptrdiff_t>(count));
        InMemoryPowerManagement machine;
        machine.handOverCarries = true;
        IOKitPowerAdapter adapter(machine);
        ASSERT_TRUE(adapter.recordHandOver(written));
        EXPECT_LE(machine.records.back().size(), LinuxPowerManagement::maxRecordSize) << count;

        // What was just written becomes what the next process finds; the same adapter then plays
        // that process.
        machine.carried = machine.records;
        const auto read = adapter.takeOverSleepDisabled(MonotonicInstant{1});
        // The comparison goes through bounded because the longer list exceeds the entry limit: the
        // reader must get exactly what bounded keeps of it, not the whole list.
        EXPECT_EQ(read, HandOverRecord::bounded(written)) << count;
    }
}

} // namespace
} // namespace lumivale
