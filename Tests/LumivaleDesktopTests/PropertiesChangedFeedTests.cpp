#include "LumivaleDesktop/PowerProfileFeed.h"
#include "LumivaleDesktop/ScreenWakeFeed.h"
#include "Support/PrivateBus.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <functional>
#include <memory>

namespace lumivale {
namespace {

using testing::processEventsUntil;

QDBusMessage propertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed,
                               const QStringList& invalidated = {}) {
    auto signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    signal << interface << changed << invalidated;
    return signal;
}

QDBusMessage profileChanged(const QString& property) {
    return propertiesChanged(QStringLiteral("/net/hadess/PowerProfiles"), QStringLiteral("net.hadess.PowerProfiles"),
                             {{property, QStringLiteral("power-saver")}});
}

QDBusMessage logindChanged(const QVariantMap& changed, const QStringList& invalidated = {},
                           const QString& interface = QStringLiteral("org.freedesktop.login1.Manager")) {
    return propertiesChanged(QStringLiteral("/org/freedesktop/login1"), interface, changed, invalidated);
}

// Waits until every message sent on the connection so far has reached the bus daemon.
void roundTrip(QDBusConnection& connection) {
    connection.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

using MakeFeed = std::function<std::unique_ptr<SystemEventFeed>(QDBusConnection)>;

// A feed against a fake owner of `service` on a private bus: what a stranger sends and what the
// owner sends among `ignored` report nothing, each of `reported` reports once, and nothing reports
// after the feed has stopped.
void expectReports(const QString& service, const MakeFeed& make, const std::vector<QDBusMessage>& ignored,
                   const std::vector<QDBusMessage>& reported) {
#ifndef LUMIVALE_DBUS_DAEMON
    GTEST_SKIP() << "dbus-daemon not found";
#else
    testing::application();
    lumivale::testing::PrivateBus privateBus(LUMIVALE_DBUS_DAEMON);
    const auto address = QString::fromStdString(privateBus.address());
    {
        auto owner = QDBusConnection::connectToBus(address, QStringLiteral("owner"));
        auto stranger = QDBusConnection::connectToBus(address, QStringLiteral("stranger"));
        ASSERT_TRUE(owner.registerService(service));

        const auto feed = make(QDBusConnection::connectToBus(address, QStringLiteral("app")));
        std::vector<std::string> seen;
        feed->start([&](const std::string& what) { seen.push_back(what); });
        roundTrip(owner);

        for (const auto& signal : reported) stranger.send(signal);
        roundTrip(stranger);
        for (const auto& signal : ignored) owner.send(signal);
        for (std::size_t i = 0; i < reported.size(); ++i) {
            owner.send(reported[i]);
            ASSERT_TRUE(processEventsUntil([&] { return seen.size() > i; }));
        }
        EXPECT_EQ(seen.size(), reported.size());

        feed->stop();
        owner.send(reported.front());
        roundTrip(owner);
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.size(), reported.size());
    }
    for (const auto* name : {"owner", "stranger", "app"}) QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
#endif
}

TEST(PowerProfileFeed, ReportsProfileChangesOfTheDaemonOnly) {
    expectReports(QStringLiteral("net.hadess.PowerProfiles"),
                  [](QDBusConnection connection) { return std::make_unique<PowerProfileFeed>(connection); },
                  {profileChanged(QStringLiteral("PerformanceDegraded"))},
                  {profileChanged(QStringLiteral("ActiveProfile")), profileChanged(QStringLiteral("ActiveProfile"))});
}

TEST(ScreenWakeFeed, ReportsLogindsIdleHintGoingOff) {
    const QString idle = QStringLiteral("IdleHint");
    expectReports(QStringLiteral("org.freedesktop.login1"),
                  [](QDBusConnection connection) { return std::make_unique<ScreenWakeFeed>(connection); },
                  {
                      logindChanged({{idle, true}}), // the screens blank
                      logindChanged({{QStringLiteral("LidClosed"), false}}),
                      logindChanged({{idle, false}}, {}, QStringLiteral("org.example.Other")),
                  },
                  {logindChanged({{idle, false}, {QStringLiteral("IdleSinceHint"), 0}}), logindChanged({}, {idle})});
}

} // namespace
} // namespace lumivale
