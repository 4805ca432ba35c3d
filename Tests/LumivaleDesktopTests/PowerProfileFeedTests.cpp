#include "LumivaleDesktop/PowerProfileFeed.h"
#include "LumivaleDesktopTests/QtTestSupport.h"
#include "Support/PrivateBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>

namespace lumivale {
namespace {

using testing::processEventsUntil;

QDBusMessage propertiesChanged(const QString& property) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/net/hadess/PowerProfiles"),
                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("net.hadess.PowerProfiles") << QVariantMap{{property, QStringLiteral("power-saver")}}
           << QStringList();
    return signal;
}

// Waits until every message sent on the connection so far has reached the bus daemon.
void roundTrip(QDBusConnection& connection) {
    connection.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

TEST(PowerProfileFeed, ReportsProfileChangesOfTheDaemonOnly) {
#ifndef LUMIVALE_DBUS_DAEMON
    GTEST_SKIP() << "dbus-daemon not found";
#else
    testing::application();
    lumivale::testing::PrivateBus privateBus(LUMIVALE_DBUS_DAEMON);
    const auto address = QString::fromStdString(privateBus.address());
    {
        auto daemon = QDBusConnection::connectToBus(address, QStringLiteral("daemon"));
        auto stranger = QDBusConnection::connectToBus(address, QStringLiteral("stranger"));
        ASSERT_TRUE(daemon.registerService(QStringLiteral("net.hadess.PowerProfiles")));

        PowerProfileFeed feed(QDBusConnection::connectToBus(address, QStringLiteral("app")));
        std::vector<std::string> seen;
        feed.start([&](const std::string& what) { seen.push_back(what); });
        roundTrip(daemon);

        stranger.send(propertiesChanged(QStringLiteral("ActiveProfile"))); // not the daemon: ignored
        roundTrip(stranger);
        daemon.send(propertiesChanged(QStringLiteral("PerformanceDegraded"))); // not the profile
        daemon.send(propertiesChanged(QStringLiteral("ActiveProfile")));
        ASSERT_TRUE(processEventsUntil([&] { return !seen.empty(); }));
        daemon.send(propertiesChanged(QStringLiteral("ActiveProfile")));
        ASSERT_TRUE(processEventsUntil([&] { return seen.size() >= 2; }));
        EXPECT_EQ(seen.size(), 2u);

        feed.stop();
        daemon.send(propertiesChanged(QStringLiteral("ActiveProfile")));
        roundTrip(daemon);
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.size(), 2u);
    }
    for (const auto* name : {"daemon", "stranger", "app"})
        QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
#endif
}

} // namespace
} // namespace lumivale
