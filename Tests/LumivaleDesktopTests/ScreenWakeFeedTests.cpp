#include "LumivaleDesktop/ScreenWakeFeed.h"
#include "LumivaleDesktopTests/QtTestSupport.h"
#include "Support/PrivateBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>

namespace lumivale {
namespace {

using testing::processEventsUntil;

QDBusMessage managerChanged(const QVariantMap& changed, const QStringList& invalidated = {},
                            const QString& interface = QStringLiteral("org.freedesktop.login1.Manager")) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    signal << interface << changed << invalidated;
    return signal;
}

void roundTrip(QDBusConnection& connection) {
    connection.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

TEST(ScreenWakeFeed, ReportsLogindsIdleHintGoingOff) {
#ifndef LUMIVALE_DBUS_DAEMON
    GTEST_SKIP() << "dbus-daemon not found";
#else
    testing::application();
    lumivale::testing::PrivateBus privateBus(LUMIVALE_DBUS_DAEMON);
    const auto address = QString::fromStdString(privateBus.address());
    {
        auto logind = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
        auto stranger = QDBusConnection::connectToBus(address, QStringLiteral("stranger"));
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        ScreenWakeFeed feed(QDBusConnection::connectToBus(address, QStringLiteral("app")));
        std::vector<std::string> seen;
        feed.start([&](const std::string& what) { seen.push_back(what); });
        roundTrip(logind);

        stranger.send(managerChanged({{QStringLiteral("IdleHint"), false}})); // not logind: ignored
        roundTrip(stranger);
        logind.send(managerChanged({{QStringLiteral("IdleHint"), true}})); // the screens blank
        logind.send(managerChanged({{QStringLiteral("LidClosed"), false}}));
        logind.send(managerChanged({{QStringLiteral("IdleHint"), false}}, {},
                                   QStringLiteral("org.freedesktop.login1.Session")));
        logind.send(managerChanged({{QStringLiteral("IdleHint"), false}, {QStringLiteral("IdleSinceHint"), 0}}));
        ASSERT_TRUE(processEventsUntil([&] { return !seen.empty(); }));
        logind.send(managerChanged({}, {QStringLiteral("IdleHint")}));
        ASSERT_TRUE(processEventsUntil([&] { return seen.size() >= 2; }));
        EXPECT_EQ(seen.size(), 2u);

        feed.stop();
        logind.send(managerChanged({{QStringLiteral("IdleHint"), false}}));
        roundTrip(logind);
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.size(), 2u);
    }
    for (const auto* name : {"logind", "stranger", "app"})
        QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
#endif
}

} // namespace
} // namespace lumivale
