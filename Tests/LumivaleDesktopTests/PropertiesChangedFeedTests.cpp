#include "LumivaleDesktop/PowerProfileFeed.h"
#include "LumivaleDesktop/ScreenWakeFeed.h"
#include "Support/PrivateBus.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QThread>

#include <unistd.h>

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

const QString ownSession = QStringLiteral("/org/freedesktop/login1/session/c2");

QDBusMessage logindChanged(const QVariantMap& changed, const QStringList& invalidated = {},
                           const QString& path = ownSession,
                           const QString& interface = QStringLiteral("org.freedesktop.login1.Session")) {
    return propertiesChanged(path, interface, changed, invalidated);
}

// logind's Manager as far as the feed asks it: session "c2" is this process's session.
class FakeLogindManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto member = message.member();
        const auto argument = message.arguments().value(0);
        if ((member == QLatin1String("GetSession") && argument.toString() == QLatin1String("c2")) ||
            (member == QLatin1String("GetSessionByPID") && argument.toUInt() == static_cast<uint>(::getpid())))
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(ownSession))));
        else
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                                     QStringLiteral("no such session")));
        return true;
    }
};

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
// `serve` registers what the fake owner answers, before the feed starts.
void expectReports(const QString& service, const MakeFeed& make, const std::vector<QDBusMessage>& ignored,
                   const std::vector<QDBusMessage>& reported, const std::function<void(QDBusConnection&)>& serve = {}) {
    const auto privateBus = lumivale::testing::startPrivateBus();
    if (!privateBus) GTEST_SKIP() << lumivale::testing::noDBusDaemon;
    testing::application();
    const auto address = QString::fromStdString(privateBus->address());
    {
        auto owner = QDBusConnection::connectToBus(address, QStringLiteral("owner"));
        auto stranger = QDBusConnection::connectToBus(address, QStringLiteral("stranger"));
        ASSERT_TRUE(owner.registerService(service));
        if (serve) serve(owner);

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
}

TEST(PowerProfileFeed, ReportsProfileChangesOfTheDaemonOnly) {
    expectReports(QStringLiteral("net.hadess.PowerProfiles"),
                  [](QDBusConnection connection) { return std::make_unique<PowerProfileFeed>(connection); },
                  {profileChanged(QStringLiteral("PerformanceDegraded"))},
                  {profileChanged(QStringLiteral("ActiveProfile")), profileChanged(QStringLiteral("ActiveProfile"))});
}

// With two sessions, logind's Manager shows the hint of all of them together: the other session
// being busy while this one's screens blank must not read as the screens waking.
TEST(ScreenWakeFeed, ReportsThisSessionsIdleHintGoingOffOnly) {
    const QString idle = QStringLiteral("IdleHint");
    // The feed asks logind for the session while it starts, so the fake answers from a thread.
    QThread logindThread;
    logindThread.start();
    FakeLogindManager manager;
    manager.moveToThread(&logindThread);
    const auto serve = [&](QDBusConnection& owner) {
        ASSERT_TRUE(owner.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &manager));
    };
    const ScreenWakeFeed::ThisSession byID{QStringLiteral("c2"), 0}, byProcess{QString(), ::getpid()};
    for (const auto& session : {byID, byProcess}) {
        expectReports(
            QStringLiteral("org.freedesktop.login1"),
            [&](QDBusConnection connection) { return std::make_unique<ScreenWakeFeed>(connection, session); },
            {
                logindChanged({{idle, true}}), // this session's screens blank
                logindChanged({{idle, false}}, {}, QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager")), // another session is busy
                logindChanged({{idle, false}}, {}, QStringLiteral("/org/freedesktop/login1/session/c3")),
                logindChanged({{QStringLiteral("Active"), true}}),
                logindChanged({{idle, false}}, {}, ownSession, QStringLiteral("org.example.Other")),
            },
            {logindChanged({{idle, false}, {QStringLiteral("IdleSinceHint"), 0}}), logindChanged({}, {idle})}, serve);
    }
    logindThread.quit();
    logindThread.wait();
}

} // namespace
} // namespace lumivale
