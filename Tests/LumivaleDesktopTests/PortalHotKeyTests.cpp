#include "LumivaleDesktop/PortalHotKeyBackend.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Support/PrivateBus.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

namespace lumivale {
namespace {

using testing::processEventsUntil;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString sessionPath = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/s");

// The GlobalShortcuts part of the desktop portal: sessions are granted, bindings recorded.
class FakePortal final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto member = message.member();
        if (member == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (member != QLatin1String("CreateSession") && member != QLatin1String("BindShortcuts")) return false;
        const auto arguments = message.arguments();
        const auto options = qdbus_cast<QVariantMap>(arguments.last());
        auto sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const auto request = portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                             options.value("handle_token").toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            results.insert(QStringLiteral("session_handle"), sessionPath);
        } else {
            QMutexLocker lock(&mutex_);
            boundSession_ = qdbus_cast<QDBusObjectPath>(arguments[0]).path();
            const auto shortcuts = arguments[1].value<QDBusArgument>();
            shortcuts.beginArray();
            while (!shortcuts.atEnd()) {
                QString id;
                QVariantMap properties;
                shortcuts.beginStructure();
                shortcuts >> id >> properties;
                shortcuts.endStructure();
                bound_.push_back({id, properties.value("preferred_trigger").toString()});
            }
            shortcuts.endArray();
        }
        auto response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                   QStringLiteral("Response"));
        response << 0u << results;
        connection.send(response);
        return true;
    }
    std::vector<std::pair<QString, QString>> bound() const {
        QMutexLocker lock(&mutex_);
        return bound_;
    }
    QString boundSession() const {
        QMutexLocker lock(&mutex_);
        return boundSession_;
    }

private:
    mutable QMutex mutex_;
    std::vector<std::pair<QString, QString>> bound_;
    QString boundSession_;
};

QDBusMessage activated(const QString& session, const QString& shortcut) {
    auto signal = QDBusMessage::createSignal(portalPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                             QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcut << qulonglong(1) << QVariantMap();
    return signal;
}

TEST(PortalHotKey, TriggerTexts) {
    EXPECT_EQ(PortalHotKeyBackend::triggerText(KeyCombination{}), "ALT+LOGO+l");
    EXPECT_EQ(PortalHotKeyBackend::triggerText(KeyCombination{0x6b, 0x05}), "CTRL+SHIFT+k");
}

TEST(PortalHotKey, BindsThroughTheSessionAndCallsTheActionOnActivation) {
    const auto privateBus = lumivale::testing::startPrivateBus();
    if (!privateBus) GTEST_SKIP() << lumivale::testing::noDBusDaemon;
    testing::application();
    const auto address = QString::fromStdString(privateBus->address());
    // The portal answers on a thread of its own: isOffered() waits for it on this one.
    QThread portalThread;
    portalThread.start();
    FakePortal portal;
    portal.moveToThread(&portalThread);
    {
        auto portalConnection = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        ASSERT_TRUE(portalConnection.registerVirtualObject(portalPath, &portal));
        ASSERT_TRUE(portalConnection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        auto app = QDBusConnection::connectToBus(address, QStringLiteral("app"));
        ASSERT_TRUE(PortalHotKeyBackend::isOffered(app));

        PortalHotKeyBackend backend(app, std::make_shared<CapturingLogSink>());
        int presses = 0;
        ASSERT_TRUE(backend.grab(KeyCombination{}, [&] { ++presses; }));
        ASSERT_TRUE(processEventsUntil([&] { return !portal.bound().empty(); }));
        EXPECT_EQ(portal.bound(), (std::vector<std::pair<QString, QString>>{{"toggle", "ALT+LOGO+l"}}));
        EXPECT_EQ(portal.boundSession(), sessionPath);

        portalConnection.send(activated(QStringLiteral("/other/session"), "toggle")); // another program's
        portalConnection.send(activated(sessionPath, "toggle"));
        ASSERT_TRUE(processEventsUntil([&] { return presses > 0; }));
        EXPECT_EQ(presses, 1); // the earlier signal of the other session was not counted
        portalConnection.send(activated(sessionPath, "toggle"));
        ASSERT_TRUE(processEventsUntil([&] { return presses > 1; }));
        EXPECT_EQ(presses, 2);
        backend.release();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    portalThread.quit();
    portalThread.wait();

    // A bus without the portal: not offered.
    auto bare = QDBusConnection::connectToBus(address, QStringLiteral("bare"));
    EXPECT_FALSE(PortalHotKeyBackend::isOffered(bare));
    QDBusConnection::disconnectFromBus(QStringLiteral("bare"));
}

} // namespace
} // namespace lumivale
