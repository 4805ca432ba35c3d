// LinuxPowerManagement and LinuxPowerEventSource against a fake logind on a private dbus-daemon.
#include "Platform/PowerManagement/LinuxPowerEventSource.h"
#include "Platform/PowerManagement/LinuxPowerManagement.h"
#include "Platform/ServiceManager/InMemoryDescriptorStore.h"
#include "Platform/Timers/PollEventLoop.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "PlatformTests/PowerManagement/PowerEventPrinting.h"
#include "Support/FakeLogind.h"
#include "Support/FixtureTree.h"
#include "Support/PrivateBus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace lumivale {
namespace {

using testing::FakeLogind;
using testing::FixtureTree;
using testing::PrivateBus;
using Kind = PowerManagementError::Kind;

// Serves the source on a loop of this thread until `done` holds for what it delivered, or five
// seconds pass without an event; returns what it delivered.
std::vector<PowerEvent> serveUntil(PowerEventSource& source,
                                   const std::function<bool(const std::vector<PowerEvent>&)>& done) {
    timers::PollEventLoop loop;
    std::vector<PowerEvent> delivered;
    bool quiet = false;
    timers::ScheduledTimer quietFor;
    const auto rearm = [&] { quietFor = timers::ScheduledTimer(loop, 5, [&quiet] { quiet = true; }); };
    rearm();
    source.start(loop, [&](const PowerEvent& event) {
        delivered.push_back(event);
        rearm();
    });
    loop.runUntil([&] { return quiet || done(delivered); });
    source.stop();
    return delivered;
}

class LogindTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = testing::startPrivateBus();
        if (!bus) GTEST_SKIP() << testing::noDBusDaemon;
        logind = std::make_unique<FakeLogind>(bus->address(), true);
    }

    LinuxPowerManagement power(std::optional<std::string> address = std::nullopt,
                               std::shared_ptr<DescriptorStore> descriptorStore = nullptr) {
        LinuxPowerManagementOptions options;
        options.root = tree.root();
        options.busAddress = address ? address : bus->address();
        options.inhibitorWho = "lumivale-test";
        options.store = std::move(descriptorStore);
        options.logProblem = [this](std::string_view problem) { storeProblems.emplace_back(problem); };
        return LinuxPowerManagement{options};
    }

    // One process of the helper after another, both holding their lock through `store`.
    LinuxPowerManagement storedPower() { return power(std::nullopt, store); }

    std::unique_ptr<LinuxPowerEventSource> events() {
        LinuxPowerEventSourceOptions options;
        options.root = tree.root();
        options.busAddress = bus->address();
        options.watchKernel = false;
        return std::make_unique<LinuxPowerEventSource>(options);
    }

    // Collects events until `count` have arrived or five seconds pass without one.
    static std::vector<PowerEvent> collect(PowerEventSource& source, std::size_t count) {
        return serveUntil(source, [count](const std::vector<PowerEvent>& events) { return events.size() >= count; });
    }

    static PowerManagementError::Kind failureKind(const std::function<void()>& action) {
        try {
            action();
        } catch (const PowerManagementError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no PowerManagementError";
        return Kind::failed;
    }

    FixtureTree tree;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeLogind> logind;
    std::shared_ptr<InMemoryDescriptorStore> store = std::make_shared<InMemoryDescriptorStore>();
    std::vector<std::string> storeProblems;
};

TEST_F(LogindTest, SleepDisabledIsOurBlockLock) {
    auto manager = power();
    EXPECT_EQ(manager.readSleepDisabled(), false);

    manager.setSleepDisabled(true);
    manager.setSleepDisabled(true); // already held: no second lock
    auto locks = logind->liveLocks();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].what, "sleep:idle:handle-lid-switch");
    EXPECT_EQ(locks[0].mode, "block");
    EXPECT_EQ(locks[0].who, "lumivale-test");
    EXPECT_EQ(locks[0].pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(manager.readSleepDisabled(), true);

    manager.setSleepDisabled(false);
    EXPECT_TRUE(logind->liveLocks().empty());
    EXPECT_EQ(manager.readSleepDisabled(), false);
}

TEST_F(LogindTest, LockOfAnotherProcessIsNotOurs) {
    auto manager = power();
    logind->withState([](FakeLogind::State& state) {
        state.otherInhibitors.push_back({"sleep", "other", "", "block", 0, 1});
    });
    EXPECT_EQ(manager.readSleepDisabled(), false);
}

TEST_F(LogindTest, ReadBackFallsBackToOurOwnLockWhenLogindIsGone) {
    auto manager = power();
    manager.setSleepDisabled(true);
    logind.reset();
    EXPECT_EQ(manager.readSleepDisabled(), true);
    manager.setSleepDisabled(false);
    EXPECT_EQ(manager.readSleepDisabled(), false);
}

TEST_F(LogindTest, RefusedLockIsNotPrivileged) {
    auto manager = power();
    logind->withState([](FakeLogind::State& state) {
        state.inhibitError = "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired";
    });
    EXPECT_EQ(failureKind([&] { manager.setSleepDisabled(true); }), Kind::notPrivileged);
    EXPECT_EQ(manager.readSleepDisabled(), false);
}

TEST_F(LogindTest, AStoredLockOutlivesItsProcessUntilTheStoreLetsItGo) {
    const std::vector<std::string> lockAndRecord{"lease-deadline", "sleep-inhibitor"};
    {
        auto first = storedPower();
        first.setSleepDisabled(true);
        EXPECT_EQ(store->storedNames(), std::vector<std::string>{"sleep-inhibitor"});
        EXPECT_TRUE(first.handOverSleepDisabled("first"));
        EXPECT_EQ(store->storedNames(), lockAndRecord);
    }
    EXPECT_EQ(logind->liveLocks().size(), 1u); // the process's own copy is gone

    store->restartService();
    auto next = storedPower();
    EXPECT_EQ(next.takeOverSleepDisabled(), std::vector<std::string>{"first"});
    // Its own lock took the carried one's place in the store, beside the record.
    EXPECT_EQ(store->storedNames(), lockAndRecord);
    EXPECT_EQ(logind->liveLocks().size(), 1u);
    EXPECT_EQ(next.readSleepDisabled(), true);
    EXPECT_TRUE(storeProblems.empty());

    // Each record replaces the one before, so one that dies without a word hands the last on.
    EXPECT_TRUE(next.recordHandOver("second"));
    EXPECT_TRUE(next.recordHandOver("third"));
    EXPECT_EQ(store->storedNames(), lockAndRecord);
    store->restartService();
    EXPECT_EQ(storedPower().takeOverSleepDisabled(), std::vector<std::string>{"third"});
    EXPECT_EQ(next.readSleepDisabled(), true); // a round trip: the fake has let go of its replies

    // A stop of the service closes what it stores: the lock ends with it.
    store->stored.clear();
    EXPECT_EQ(logind->liveLocks().size(), 1u); // still this process's
    next.setSleepDisabled(false);
    EXPECT_TRUE(logind->liveLocks().empty());
}

// logind lists a lock under the process that took it. Where it refuses the new process's own at the
// take-over, the carried lock, listed under the previous process, holds the setting on until a lock
// of this process replaces it.
TEST_F(LogindTest, ACarriedLockThatLogindWouldNotReplaceStillHoldsTheSetting) {
    constexpr std::uint32_t previous = 4242;
    const auto listedPids = [this] {
        std::vector<std::uint32_t> pids;
        for (const auto& lock : logind->liveLocks()) pids.push_back(lock.pid);
        return pids;
    };
    const auto refuse = [this](std::string error) {
        logind->withState([&](FakeLogind::State& state) { state.inhibitError = std::move(error); });
    };
    logind->withState([&](FakeLogind::State& state) { state.inhibitorPid = previous; });
    {
        auto first = storedPower();
        first.setSleepDisabled(true);
        EXPECT_TRUE(first.handOverSleepDisabled("record"));
    }
    logind->withState([](FakeLogind::State& state) { state.inhibitorPid.reset(); });
    refuse("org.freedesktop.DBus.Error.NoReply");
    store->restartService();
    auto next = storedPower();
    EXPECT_EQ(next.takeOverSleepDisabled(), std::vector<std::string>{"record"});
    ASSERT_EQ(storeProblems.size(), 1u);
    EXPECT_NE(storeProblems[0].find("; keeping the carried lock"), std::string::npos) << storeProblems[0];
    EXPECT_EQ(next.readSleepDisabled(), true);
    EXPECT_EQ(listedPids(), std::vector<std::uint32_t>{previous});
    EXPECT_EQ(store->storedNames(), (std::vector<std::string>{"lease-deadline", "sleep-inhibitor"}));
    // Asked to hold, it holds already.
    next.setSleepDisabled(true);
    EXPECT_EQ(listedPids(), std::vector<std::uint32_t>{previous});

    // Refused again, it keeps the carried lock; once logind answers, this process's own replaces it.
    next.adoptCarriedSleepDisabled();
    EXPECT_EQ(next.readSleepDisabled(), true);
    EXPECT_EQ(storeProblems.size(), 2u);
    refuse("");
    next.adoptCarriedSleepDisabled();
    EXPECT_EQ(next.readSleepDisabled(), true); // a round trip: the fake has let go of its reply's copy
    EXPECT_EQ(listedPids(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(::getpid())});
    EXPECT_EQ(store->storedNames(), (std::vector<std::string>{"lease-deadline", "sleep-inhibitor"}));
    next.adoptCarriedSleepDisabled(); // nothing carried any more: no second lock
    EXPECT_EQ(logind->liveLocks().size(), 1u);

    next.setSleepDisabled(false);
    EXPECT_TRUE(logind->liveLocks().empty());
    EXPECT_TRUE(store->stored.empty());
}

// A lock that logind gives after the call for it timed out is nobody's: the unread reply that carries
// it must not keep it alive, so it goes with the next call.
TEST_F(LogindTest, ALockGrantedAfterItsCallTimedOutIsLetGo) {
    auto manager = power();
    logind->withState([](FakeLogind::State& state) { state.holdInhibits = true; });
    EXPECT_THROW(manager.setSleepDisabled(true), PowerManagementError);
    logind->answerHeldInhibits();
    EXPECT_EQ(logind->liveLocks().size(), 1u); // on its way

    manager.lidClosed();
    EXPECT_TRUE(logind->liveLocks().empty());
    EXPECT_EQ(manager.readSleepDisabled(), false);
}

// A carried lock logind has let go of (it was restarted without it) holds nothing.
TEST_F(LogindTest, ACarriedLockLogindNoLongerKeepsReadsOff) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    UniqueFd readEnd{pipeEnds[0]}, writeEnd{pipeEnds[1]};
    store->stored.push_back(NamedDescriptor{"sleep-inhibitor", std::move(writeEnd)});
    store->restartService();
    logind->withState([](FakeLogind::State& state) { state.inhibitError = "org.freedesktop.DBus.Error.NoReply"; });
    auto next = storedPower();
    EXPECT_EQ(next.takeOverSleepDisabled(), std::vector<std::string>{});
    EXPECT_EQ(next.readSleepDisabled(), true);
    readEnd.reset();
    EXPECT_EQ(next.readSleepDisabled(), false);
    next.adoptCarriedSleepDisabled();
    ASSERT_EQ(storeProblems.size(), 2u);
    EXPECT_NE(storeProblems[1].find("; the carried lock has ended"), std::string::npos) << storeProblems[1];
}

TEST_F(LogindTest, ClearingTakesTheLockOutOfTheStore) {
    auto manager = storedPower();
    manager.setSleepDisabled(true);
    // A round trip: the fake has let go of its reply's copy of the lock.
    EXPECT_EQ(manager.readSleepDisabled(), true);
    manager.setSleepDisabled(false);
    EXPECT_TRUE(store->stored.empty());
    EXPECT_TRUE(logind->liveLocks().empty());
    EXPECT_EQ(manager.readSleepDisabled(), false);
    EXPECT_FALSE(manager.recordHandOver("nothing held"));
    EXPECT_FALSE(manager.handOverSleepDisabled("nothing held")); // nothing held, nothing to hand over
    EXPECT_TRUE(store->stored.empty());
}

// A store call that fails (a barrier that timed out while the manager was busy), whether the
// manager acted on it or not, is made again at the next clear: the store and logind end up empty.
TEST_F(LogindTest, AStoreCallThatFailedOnceNeverKeepsTheLockAlivePastTheHold) {
    struct Case {
        const char* name;
        bool failOnHold;   // the store call that stores the lock fails
        bool tookEffect;   // ... although the manager carried it out
        int failingClears; // store calls failing at the clear after
    };
    const Case cases[] = {
        {"a removal that failed", false, false, 1},
        {"a removal carried out late", false, true, 1},
        {"a store carried out late", true, true, 0},
        {"both", true, true, 2},
    };
    for (const auto& c : cases) {
        store->stored.clear();
        store->failingCalls = 0;
        auto manager = storedPower();
        manager.takeOverSleepDisabled();
        store->failuresTakeEffect = c.tookEffect;
        store->failingCalls = c.failOnHold ? 1 : 0;
        manager.setSleepDisabled(true);
        EXPECT_EQ(manager.readSleepDisabled(), true) << c.name;

        store->failingCalls = c.failingClears;
        if (c.failingClears > 0) {
            EXPECT_EQ(failureKind([&] { manager.setSleepDisabled(false); }), Kind::failed) << c.name;
            if (!c.tookEffect) {
                // The copy keeps the lock: the read-back says so, so the helper clears again.
                EXPECT_EQ(logind->liveLocks().size(), 1u) << c.name;
                EXPECT_EQ(manager.readSleepDisabled(), true) << c.name;
            }
            store->failingCalls = 0;
        }
        manager.setSleepDisabled(false);
        EXPECT_TRUE(store->stored.empty()) << c.name;
        EXPECT_TRUE(logind->liveLocks().empty()) << c.name;
        EXPECT_EQ(manager.readSleepDisabled(), false) << c.name;
    }
}

TEST_F(LogindTest, LogindIsAskedAboutTheSettingOnlyWhereALockOfOursCanBeListed) {
    const auto asked = [this] {
        return logind->withState([](FakeLogind::State& state) { return state.listInhibitorsCalls; });
    };
    auto manager = storedPower();
    EXPECT_EQ(manager.readSleepDisabled(), false); // what the previous process left may be there
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(manager.takeOverSleepDisabled(), std::nullopt);
    EXPECT_EQ(manager.readSleepDisabled(), false);
    EXPECT_EQ(asked(), 1);
    manager.setSleepDisabled(true);
    EXPECT_EQ(manager.readSleepDisabled(), true);
    const int whileHeld = asked();
    EXPECT_GT(whileHeld, 1);
    manager.setSleepDisabled(false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.readSleepDisabled(), false);
    EXPECT_EQ(asked(), whileHeld);
}

TEST_F(LogindTest, OnlyALockAndASealedRecordAreTakenOverAndNothingHandedInStaysStored) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    UniqueFd readEnd{pipeEnds[0]}, writeEnd{pipeEnds[1]};
    const auto stored = [](std::string name, int fd) {
        return NamedDescriptor{std::move(name), UniqueFd{::fcntl(fd, F_DUPFD_CLOEXEC, 3)}};
    };
    UniqueFd unsealed{::memfd_create("record", MFD_CLOEXEC)};
    ASSERT_EQ(::write(unsealed.get(), "99", 2), 2);
    UniqueFd sealed{::memfd_create("record", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    ASSERT_EQ(::write(sealed.get(), "[1]", 3), 3);
    ASSERT_EQ(::fcntl(sealed.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK), 0);

    using Records = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> handedIn;
        Records records;
    };
    const Case cases[] = {
        {"nothing", {}, std::nullopt},
        {"the reading end", {{"sleep-inhibitor", readEnd.get()}}, std::nullopt},
        {"a lock under another name", {{"other", writeEnd.get()}}, std::nullopt},
        {"a record without a lock", {{"lease-deadline", sealed.get()}}, std::nullopt},
        {"a lock alone", {{"sleep-inhibitor", writeEnd.get()}}, std::vector<std::string>{}},
        {"a lock with an unsealed and a sealed record",
         {{"sleep-inhibitor", writeEnd.get()}, {"lease-deadline", unsealed.get()}, {"lease-deadline", sealed.get()}},
         std::vector<std::string>{"", "[1]"}},
    };
    for (const auto& c : cases) {
        store->stored.clear();
        for (const auto& [name, fd] : c.handedIn) store->stored.push_back(stored(name, fd));
        store->restartService();
        auto manager = storedPower();
        EXPECT_EQ(manager.takeOverSleepDisabled(), c.records) << c.name;
        std::vector<std::string> expected;
        if (c.records) expected.push_back("sleep-inhibitor");
        if (c.records && !c.records->empty()) expected.insert(expected.begin(), 2, "lease-deadline");
        EXPECT_EQ(store->storedNames(), expected) << c.name;
        EXPECT_EQ(manager.readSleepDisabled(), c.records.has_value()) << c.name;
        manager.setSleepDisabled(false);
        EXPECT_TRUE(store->stored.empty()) << c.name;
    }
    EXPECT_EQ(storeProblems.size(), 3u);
}

TEST_F(LogindTest, WithoutAStoreNothingIsCarried) {
    auto manager = power();
    manager.setSleepDisabled(true);
    EXPECT_EQ(manager.takeOverSleepDisabled(), std::nullopt);
    EXPECT_FALSE(manager.recordHandOver("record"));
    EXPECT_FALSE(manager.handOverSleepDisabled("record"));
    EXPECT_EQ(manager.readSleepDisabled(), true);
}

TEST_F(LogindTest, SuspendAnswers) {
    struct Case {
        std::string error;
        std::optional<Kind> failure;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"org.freedesktop.login1.OperationInProgress", std::nullopt},
        {"org.freedesktop.DBus.Error.AccessDenied", Kind::notPrivileged},
        {"org.freedesktop.login1.SleepVerbNotSupported", Kind::failed},
    };
    auto manager = power();
    for (const auto& c : cases) {
        logind->withState([&](FakeLogind::State& state) { state.suspendError = c.error; });
        if (c.failure) EXPECT_EQ(failureKind([&] { manager.sleepSystem(); }), *c.failure) << c.error;
        else EXPECT_NO_THROW(manager.sleepSystem()) << c.error;
    }
    EXPECT_EQ(logind->withState([](FakeLogind::State& state) { return state.suspendCalls; }), 4);
}

TEST_F(LogindTest, WithoutABusWritesAreUnavailable) {
    auto manager = power("unix:path=" + (tree.root() / "no-bus").string());
    EXPECT_EQ(failureKind([&] { manager.setSleepDisabled(true); }), Kind::unavailable);
    EXPECT_EQ(failureKind([&] { manager.sleepSystem(); }), Kind::unavailable);
    EXPECT_EQ(manager.readSleepDisabled(), false);
    EXPECT_EQ(manager.clamshellCausesSleep(), std::nullopt);
}

TEST_F(LogindTest, LidFromLogindThenAcpi) {
    auto manager = power();
    EXPECT_EQ(manager.lidClosed(), std::nullopt); // logind says open, but there is no lid
    tree.file("sys/class/input/input2/capabilities/sw", "1");
    EXPECT_EQ(manager.lidClosed(), false);
    logind->withState([](FakeLogind::State& state) { state.lidClosed = true; });
    EXPECT_EQ(manager.lidClosed(), true);

    tree.file("proc/acpi/button/lid/LID0/state", "state:      closed");
    auto noLogind = power("unix:path=" + (tree.root() / "no-bus").string());
    EXPECT_EQ(noLogind.lidClosed(), true);
}

TEST_F(LogindTest, ClamshellFollowsLogindsLidAction) {
    auto manager = power();
    tree.file("sys/class/power_supply/AC/type", "Mains").file("sys/class/power_supply/AC/online", "1");
    EXPECT_EQ(manager.clamshellCausesSleep(), true);
    logind->withState([](FakeLogind::State& state) { state.handleLidSwitchExternalPower = "lock"; });
    EXPECT_EQ(manager.clamshellCausesSleep(), false);
    logind->withState([](FakeLogind::State& state) {
        state.handleLidSwitchExternalPower = "";
        state.otherInhibitors.push_back({"handle-lid-switch", "desktop", "external display", "block", 1000, 1});
    });
    EXPECT_EQ(manager.clamshellCausesSleep(), false);
    // Our own lock does not count: with it the setting, not the lid action, keeps the machine up.
    logind->withState([](FakeLogind::State& state) { state.otherInhibitors.clear(); });
    manager.setSleepDisabled(true);
    EXPECT_EQ(manager.clamshellCausesSleep(), true);
}

TEST_F(LogindTest, LowPowerFromPowerProfilesThenPlatformProfile) {
    auto manager = power();
    tree.file("sys/firmware/acpi/platform_profile", "low-power");
    EXPECT_EQ(manager.lowPowerModeEnabled(), false); // the daemon answers "balanced"
    logind->withState([](FakeLogind::State& state) { state.activeProfile = "power-saver"; });
    EXPECT_EQ(manager.lowPowerModeEnabled(), true);
    logind.reset();
    EXPECT_EQ(manager.lowPowerModeEnabled(), true);
}

TEST_F(LogindTest, SleepAndShutdownSignals) {
    auto source = events();
    EXPECT_TRUE(source->unwatched().empty());
    logind->prepareForSleep(true);
    logind->prepareForSleep(false);
    logind->prepareForShutdown(true);
    logind->prepareForShutdown(false);
    logind->propertiesChanged("LidClosed");
    logind->propertiesChanged("IdleHint"); // not about the lid
    logind->prepareForSleep(true);
    const std::vector<PowerEvent> expected = {
        {PowerEventKind::willSleep, "PrepareForSleep"},
        {PowerEventKind::didWake, "PrepareForSleep"},
        {PowerEventKind::goingDown, "PrepareForShutdown"},
        {PowerEventKind::goingDownCancelled, "PrepareForShutdown"},
        {PowerEventKind::lidChanged, "PropertiesChanged LidClosed"},
        {PowerEventKind::willSleep, "PrepareForSleep"},
    };
    EXPECT_EQ(collect(*source, expected.size()), expected);
}

TEST_F(LogindTest, RemovedGraphicalUserSessionIsALogout) {
    logind->sessionNew("1", "user", "wayland"); // before the source starts: found by ListSessions
    auto source = events();
    logind->sessionNew("2", "greeter", "wayland");
    logind->sessionNew("3", "user", "tty");
    logind->sessionNew("4", "user", "x11");
    // Sessions live for a while: let the source look at them before they go.
    logind->prepareForSleep(true);
    ASSERT_EQ(collect(*source, 1), (std::vector<PowerEvent>{{PowerEventKind::willSleep, "PrepareForSleep"}}));
    logind->sessionRemoved("2");
    logind->sessionRemoved("3");
    logind->sessionRemoved("4");
    logind->sessionRemoved("1");
    logind->prepareForSleep(false); // marks the end
    const std::vector<PowerEvent> expected = {
        {PowerEventKind::goingDown, "SessionRemoved 4"},
        {PowerEventKind::goingDown, "SessionRemoved 1"},
        {PowerEventKind::didWake, "PrepareForSleep"},
    };
    EXPECT_EQ(collect(*source, expected.size()), expected);
}

TEST_F(LogindTest, SignalsFromOtherClientsAreIgnored) {
    auto source = events();
    BusFailure failure;
    SdBusPtr forger = openBus(bus->address(), std::chrono::seconds{5}, failure);
    ASSERT_TRUE(forger);
    // A broadcast on logind's path and interface, and the same sent straight to every client.
    sd_bus_emit_signal(forger.get(), Logind::managerPath, Logind::managerInterface, "PrepareForShutdown", "b", 1);
    sd_bus_message* reply = nullptr;
    ASSERT_GE(sd_bus_call_method(forger.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "ListNames", nullptr, &reply, ""),
              0);
    SdBusMessagePtr names{reply};
    char** list = nullptr;
    ASSERT_GE(sd_bus_message_read_strv(names.get(), &list), 0);
    const char* self = nullptr;
    sd_bus_get_unique_name(forger.get(), &self);
    for (char** name = list; *name; ++name) {
        if ((*name)[0] == ':' && std::string_view{*name} != self) {
            sd_bus_message* forged = nullptr;
            sd_bus_message_new_signal(forger.get(), &forged, Logind::managerPath, Logind::managerInterface,
                                      "PrepareForShutdown");
            SdBusMessagePtr owned{forged};
            sd_bus_message_set_destination(forged, *name);
            sd_bus_message_append(forged, "b", 1);
            sd_bus_send(forger.get(), forged, nullptr);
        }
        std::free(*name);
    }
    std::free(list);
    // A round trip through the bus puts the forged signals ahead of logind's real one.
    ASSERT_GE(sd_bus_call_method(forger.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, ""),
              0);
    logind->prepareForSleep(true);
    EXPECT_EQ(collect(*source, 1), (std::vector<PowerEvent>{{PowerEventKind::willSleep, "PrepareForSleep"}}));
}

TEST_F(LogindTest, LogindRestartIsFollowed) {
    auto source = events();
    logind.reset();
    // The owner change is no event of its own; it shows in what is not watched.
    EXPECT_TRUE(serveUntil(*source, [&](const auto&) { return !source->unwatched().empty(); }).empty());
    ASSERT_FALSE(source->unwatched().empty());
    logind = std::make_unique<FakeLogind>(bus->address());
    logind->prepareForShutdown(true);
    EXPECT_EQ(collect(*source, 1), (std::vector<PowerEvent>{{PowerEventKind::goingDown, "PrepareForShutdown"}}));
    EXPECT_TRUE(source->unwatched().empty());
}

// A bus that is not there yet is reported, and retried on the loop's timers until it is: the
// socket the address names appears only after a retry has failed (the retry is due first).
TEST_F(LogindTest, MissingBusIsReportedAndRetriedOnTheLoop) {
    timers::PollEventLoop loop; // outlives the source
    const std::string prefix = "unix:path=";
    ASSERT_EQ(bus->address().rfind(prefix, 0), 0u) << bus->address();
    const std::string address = bus->address().substr(prefix.size());
    const std::filesystem::path busSocket = address.substr(0, address.find(',')); // before ",guid=..."
    const std::filesystem::path later = tree.root() / "bus-later";
    LinuxPowerEventSourceOptions options;
    options.root = tree.root();
    options.busAddress = prefix + later.string();
    options.watchKernel = false;
    options.reconnectInterval = std::chrono::milliseconds{20};
    LinuxPowerEventSource source{options};
    auto problems = source.unwatched();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("logind: ", 0), 0u) << problems[0];

    std::vector<PowerEvent> delivered;
    source.start(loop, [&](const PowerEvent& event) { delivered.push_back(event); });
    const timers::ScheduledTimer appears(loop, 0.1, [&] { std::filesystem::create_symlink(busSocket, later); });
    bool gaveUp = false;
    const timers::ScheduledTimer limit(loop, 30, [&gaveUp] { gaveUp = true; });
    loop.runUntil([&] { return gaveUp || source.unwatched().empty(); });
    ASSERT_TRUE(source.unwatched().empty()) << source.unwatched().front();
    logind->prepareForSleep(true);
    loop.runUntil([&] { return gaveUp || !delivered.empty(); });
    EXPECT_EQ(delivered, (std::vector<PowerEvent>{{PowerEventKind::willSleep, "PrepareForSleep"}}));
}

// A machine without a lid has nothing to report; a lid switch that cannot be opened is reported.
TEST(LinuxPowerEventSource, OnlyALidSwitchThatCannotBeOpenedIsReported) {
    struct Case {
        const char* name;
        bool hasLidSwitch;
        std::vector<std::string> lidProblems;
    };
    for (const auto& c : {Case{"no lid", false, {}}, Case{"a lid switch without its device", true, {"event3"}}}) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        tree.file("sys/class/input/event1/device/capabilities/sw", "0"); // a keyboard
        if (c.hasLidSwitch) tree.file("sys/class/input/event3/device/capabilities/sw", "1");
        LinuxPowerEventSourceOptions options;
        options.root = tree.root();
        options.busAddress = "unix:path=" + (tree.root() / "no-bus").string();
        LinuxPowerEventSource source{options};
        std::vector<std::string> lidProblems;
        for (const auto& problem : source.unwatched())
            if (problem.find("lid") != std::string::npos)
                lidProblems.push_back(problem.find("event3") != std::string::npos ? "event3" : problem);
        EXPECT_EQ(lidProblems, c.lidProblems);
    }
}

} // namespace
} // namespace lumivale
