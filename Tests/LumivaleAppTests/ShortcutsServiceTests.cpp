// The desktop actions on a private session bus, against a controller on the Qt event loop with
// test doubles for its ports.
#include "LumivaleApp/Shell/QtMainExecutor.h"
#include "LumivaleApp/Shortcuts/ShortcutsService.h"
#include "LumivaleController/AppController.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleController/Testing/FakeAgentIntegrations.h"
#include "LumivaleController/Testing/FakeHelperGateway.h"
#include "LumivaleController/Testing/FakeSnapshotProvider.h"
#include "LumivaleController/Testing/MemorySessionLogStore.h"
#include "LumivaleController/Testing/MemorySettingsStore.h"
#include "LumivaleController/Testing/RecordingNotifier.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Support/PrivateBus.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>

namespace lumivale::app {
namespace {

using lumivale::testing::processEventsUntil;

// The hyphen is legal in a bus name but not in an object path or an interface name, so this
// identifier also exercises its replacement by an underscore.
const QString bundleID = QStringLiteral("org.example.Lumivale-Test");

// Runs the service and its client in one process and on one thread, over a bus of their own. The
// service is published without a controller; a test that needs one calls makeController() first.
class ShortcutsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = lumivale::testing::startPrivateBus();
        // Without a D-Bus daemon the tests are skipped, not failed; bus_ is then null, and
        // GoogleTest still runs TearDown().
        if (!bus_) GTEST_SKIP() << lumivale::testing::noDBusDaemon;
        // Qt can marshal a list of ints into a message argument only after the type is registered.
        qDBusRegisterMetaType<QList<int>>();
        const auto address = QString::fromStdString(bus_->address());
        // Two named connections make caller and service separate peers, so each call really passes
        // through the bus daemon.
        server_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("server")));
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("client")));
        ASSERT_TRUE(server_->isConnected());
        service_ = std::make_unique<ShortcutsService>(bridge_, doubles::englishText(), bundleID);
        ASSERT_TRUE(service_->publish(*server_));
        // A well-charged battery on mains power, so that the battery is no reason to refuse a
        // start until a test changes the reading.
        snapshots->reading.hasBattery = true;
        snapshots->reading.batteryPercent = 90;
        snapshots->reading.isOnAC = true;
    }
    void TearDown() override {
        // The controller is null when a test made none or let go of it, or when setup was skipped.
        if (controller) controller->stopLoop();
        // The service goes before the connection it is published on. Qt keeps named connections in
        // a process-wide table, so they are also closed by name, or the next test would be handed
        // the old ones.
        service_.reset();
        controller.reset();
        server_.reset();
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    void makeController() {
        // The clock is frozen at one instant, so a session's remaining time can be compared
        // exactly.
        controller = AppController::create(
            executor, snapshots, gateway, std::make_shared<doubles::MemorySettingsStore>(),
            std::make_shared<doubles::MemorySessionLogStore>(), std::make_shared<doubles::RecordingNotifier>(),
            std::make_shared<doubles::FakeAgentIntegrations>(), nullptr, nullptr, [] { return Date{1767225600}; }, 4242,
            doubles::englishText(), std::make_shared<CapturingLogSink>());
        // The published service asks the bridge, so the controller becomes reachable without
        // publishing again.
        bridge_.setController(controller);
    }

    // `limitMs` bounds the bus call and the wait for its answer alike.
    QDBusMessage call(const QString& member, const QVariantList& arguments = {}, int limitMs = 10'000) {
        auto message = QDBusMessage::createMethodCall(bundleID, ShortcutsService::objectPathFor(bundleID),
                                                      ShortcutsService::interfaceNameFor(bundleID), member);
        message.setArguments(arguments);
        // A blocking call would stall, as the service answers on this same thread: the call is
        // sent asynchronously and events are processed until it finishes.
        QDBusPendingCall pending = client_->asyncCall(message, limitMs);
        EXPECT_TRUE(processEventsUntil([&] { return pending.isFinished(); }, limitMs));
        return pending.reply();
    }
    // Wraps the whole list as a single argument, so an empty list still sends one empty array,
    // which starts a session without a time limit.
    static QVariantList minutes(QList<int> values) { return {QVariant::fromValue(values)}; }
    QString errorName(const char* suffix) const {
        return ShortcutsService::interfaceNameFor(bundleID) + QStringLiteral(".Error.") + QLatin1String(suffix);
    }

    // Declared before the two doubles below because their initialisers are given it.
    QtMainExecutor executor;
    std::shared_ptr<doubles::FakeSnapshotProvider> snapshots =
        std::make_shared<doubles::FakeSnapshotProvider>(executor);
    std::shared_ptr<doubles::FakeHelperGateway> gateway = std::make_shared<doubles::FakeHelperGateway>(executor);
    std::shared_ptr<AppController> controller;
    IntentBridge bridge_;
    std::unique_ptr<lumivale::testing::PrivateBus> bus_;
    std::unique_ptr<QDBusConnection> server_, client_;
    std::unique_ptr<ShortcutsService> service_;
};

TEST_F(ShortcutsServiceTest, NamesAreMadeFromTheBundleIdentifier) {
    EXPECT_EQ(ShortcutsService::objectPathFor(bundleID), "/org/example/Lumivale_Test");
    EXPECT_EQ(ShortcutsService::interfaceNameFor(bundleID), "org.example.Lumivale_Test.Shortcuts");
    EXPECT_EQ(service_->serviceName(), bundleID);
}

TEST_F(ShortcutsServiceTest, WithoutAControllerEveryActionAnswersNotRunning) {
    for (const auto& [member, arguments] : std::vector<std::pair<QString, QVariantList>>{
             {"Start", minutes({})}, {"Stop", {}}, {"ToggleAutoMode", {}}, {"GetStatus", {}}}) {
        const auto reply = call(member, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << member.toStdString();
        EXPECT_EQ(reply.errorName(), errorName("NotRunning")) << member.toStdString();
        EXPECT_EQ(reply.errorMessage().toStdString(), doubles::englishText().tr("intent.error.notRunning"));
    }
    makeController();
    controller.reset(); // gone again: the bridge holds it weakly
    EXPECT_EQ(call("GetStatus").errorName(), errorName("NotRunning"));
}

TEST_F(ShortcutsServiceTest, MinutesOutsideTheRangeAreRefusedNeverClamped) {
    makeController();
    // The longest session is 1440 minutes, a full day, so 1441 is the first value too many; two
    // values are refused even though each is in range.
    for (const auto& values : std::vector<QList<int>>{{0}, {-5}, {1441}, {30, 40}}) {
        const auto reply = call("Start", minutes(values));
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    }
    EXPECT_EQ(call("Start", {QVariant(30)}).errorName(), "org.freedesktop.DBus.Error.InvalidArgs"); // not an array
    // Stop takes no argument, so a surplus one is refused rather than ignored.
    EXPECT_EQ(call("Stop", {QVariant(1)}).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(call("Restart").errorName(), "org.freedesktop.DBus.Error.UnknownMethod"); // not a wrong interface
    EXPECT_FALSE(controller->isActive());
    // Refusal comes before any work: no session began and the helper was not asked for a lease.
    EXPECT_EQ(gateway->count(doubles::FakeHelperGateway::Op::acquireLease), 0u);
}

TEST_F(ShortcutsServiceTest, AnOversizedStartIsRefusedUnreadAndTheObjectKeepsAnswering) {
    makeController();
    // The largest array the bus carries (64 MiB): more than libdbus lets a connection hold
    // unanswered before it stops reading.
    const QList<int> huge(64 * 1024 * 1024 / sizeof(int), 5);
    // Marshalling 64 MiB through the bus daemon, under the sanitizers on a loaded machine, takes far
    // longer than an ordinary call: the bound is for a hang, not for speed.
    const auto reply = call("Start", minutes(huge), 180'000);
    // With ints of four bytes the list holds 67,108,864 / 4 = 16,777,216 values where one at most
    // is accepted, so the answer is the same as for two.
    EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << reply.errorMessage().toStdString();
    EXPECT_FALSE(controller->isActive());
    // The object may still be letting go of the refused message: the next call is answered, however slowly.
    const auto status = call("GetStatus", {}, 180'000);
    ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage) << status.errorMessage().toStdString();
    EXPECT_EQ(status.arguments().value(0).toString().toStdString(), doubles::englishText().tr("status.idle"));
}

TEST_F(ShortcutsServiceTest, CallsBeyondTheLimitInFlightAreRefusedAtOnce) {
    makeController();
    // The first start waits 10 s for the helper (a status read and a lease), far longer than the
    // calls take to arrive, so they pile up behind it.
    gateway->delay = 5;
    // Sent without waiting for answers, so all forty are under way together; the limit of 60 s
    // leaves room for the accepted ones to run.
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 40; ++i) {
        auto message = QDBusMessage::createMethodCall(bundleID, ShortcutsService::objectPathFor(bundleID),
                                                      ShortcutsService::interfaceNameFor(bundleID), "Start");
        message.setArguments(minutes({30}));
        calls.push_back(client_->asyncCall(message, 60'000));
    }
    // Refused calls finish early, but the accepted ones have to finish as well before the replies
    // can be counted.
    ASSERT_TRUE(processEventsUntil(
        [&] { return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.isFinished(); }); }, 60'000));
    std::size_t refused = 0;
    for (const auto& pending : calls)
        if (pending.reply().errorName() == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded")) ++refused;
    // Exactly the surplus is refused: with a limit of 8, for example, it would be 32 of the 40.
    EXPECT_EQ(refused, 40 - ShortcutsService::maxCallsInFlight);
    EXPECT_EQ(call("GetStatus").arguments().value(0).toString().toStdString(),
              doubles::englishText().tr("status.holding"));
}

TEST_F(ShortcutsServiceTest, StartRunsATimedOrOpenSessionAndAnswersHolding) {
    makeController();
    auto reply = call("Start", minutes({30}));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString().toStdString(), doubles::englishText().tr("status.holding"));
    EXPECT_EQ(controller->session().mode.kind(), SessionModeKind::timed);
    // The frozen clock makes this exact: 30 minutes are 1800 s, with nothing elapsed.
    EXPECT_EQ(controller->remaining(Date{1767225600}), 30 * 60.0);
    EXPECT_TRUE(gateway->holdsAppLease());
    EXPECT_EQ(call("Start", minutes({1440})).type(), QDBusMessage::ReplyMessage); // the top of the range

    // An empty array means no time limit; sent while a timed session runs, it turns the mode to
    // manual.
    reply = call("Start", minutes({}));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(controller->session().mode.kind(), SessionModeKind::manual);
    EXPECT_EQ(call("GetStatus").arguments().value(0).toString().toStdString(),
              doubles::englishText().tr("status.holding"));

    reply = call("Stop");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(gateway->holdsAppLease());
    EXPECT_EQ(call("Stop").type(), QDBusMessage::ReplyMessage); // nothing running: succeeds just the same
}

TEST_F(ShortcutsServiceTest, AStartThatCannotHoldAnswersWhy) {
    makeController();
    // The helper cannot be reached at all, so the start ends with nothing active, and the status
    // asked for afterwards still shows the cause.
    gateway->failAll(HelperErrorCode::connectionFailed);
    auto reply = call("Start", minutes({30}));
    EXPECT_EQ(reply.errorName().toStdString(), errorName("HelperMissing").toStdString());
    EXPECT_EQ(reply.errorMessage().toStdString(), doubles::englishText().tr("intent.error.helperMissing"));
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(call("GetStatus").arguments().value(0).toString().toStdString(),
              doubles::englishText().tr("status.helperMissing"));

    // With the helper back, the battery alone stands in the way: off mains power and discharging
    // at 10 percent, which is the level the refusal names.
    gateway->succeedAll();
    snapshots->reading.isOnAC = false;
    snapshots->reading.isDischarging = true;
    snapshots->reading.batteryPercent = 10;
    reply = call("Start", minutes({30}));
    EXPECT_EQ(reply.errorName().toStdString(), errorName("Refused").toStdString());
    EXPECT_EQ(reply.errorMessage().toStdString(), doubles::englishText().endReason(SessionEndReason::batteryFloor(10)));
}

TEST_F(ShortcutsServiceTest, ToggleSwitchesAutoModeAndSaysWhetherItIsOn) {
    makeController();
    // Auto mode is switched on over a running open session, so the second toggle has to leave
    // nothing active rather than bring the earlier session back.
    ASSERT_EQ(call("Start", minutes({})).type(), QDBusMessage::ReplyMessage);
    auto reply = call("ToggleAutoMode");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(reply.arguments().value(0), QVariant(true));
    EXPECT_TRUE(controller->isAutoMode());
    EXPECT_EQ(call("ToggleAutoMode").arguments().value(0), QVariant(false));
    EXPECT_FALSE(controller->isActive());
}

TEST_F(ShortcutsServiceTest, TheObjectDescribesItselfToIntrospection) {
    // Built by hand since call() addresses the service's own interface, while introspection
    // belongs to a standard one.
    auto message = QDBusMessage::createMethodCall(bundleID, ShortcutsService::objectPathFor(bundleID),
                                                  QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                  QStringLiteral("Introspect"));
    QDBusPendingCall pending = client_->asyncCall(message);
    ASSERT_TRUE(processEventsUntil([&] { return pending.isFinished(); }));
    const auto xml = pending.reply().arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"org.example.Lumivale_Test.Shortcuts\">")))
        << xml.toStdString();
    for (const char* method : {"Start", "Stop", "ToggleAutoMode", "GetStatus"})
        EXPECT_TRUE(xml.contains(QStringLiteral("<method name=\"%1\"").arg(QLatin1String(method)))) << method;
    // The D-Bus signature ai, an array of 32-bit integers, is how the minutes of Start are
    // described to other programs.
    EXPECT_TRUE(xml.contains(QStringLiteral("type=\"ai\"")));
}

TEST_F(ShortcutsServiceTest, ASecondServiceCannotTakeTheName) {
    // The first service already owns the name. The rival gets a connection of its own, since two
    // requests from one connection would not compete for it.
    ShortcutsService second(bridge_, doubles::englishText(), bundleID);
    auto other = QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), QStringLiteral("other"));
    EXPECT_FALSE(second.publish(other));
    // TearDown() knows only the two fixture connections, so this one is closed here.
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

} // namespace
} // namespace lumivale::app
