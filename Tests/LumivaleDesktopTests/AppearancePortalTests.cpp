#include "LumivaleDesktop/AppearancePortal.h"
#include "Support/PrivateBus.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

namespace lumivale {
namespace {

using testing::processEventsUntil;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The Settings part of the desktop portal with a colour scheme; an old portal knows only Read,
// which wraps the value in a second variant.
class FakeSettingsPortal final : public QDBusVirtualObject {
public:
    explicit FakeSettingsPortal(bool old) : old_(old) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto member = message.member();
        if (member == QLatin1String("ReadOne") && old_) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("no ReadOne")));
            return true;
        }
        if (member != QLatin1String("ReadOne") && member != QLatin1String("Read")) return false;
        const auto arguments = message.arguments();
        if (arguments.value(0).toString() != QLatin1String("org.freedesktop.appearance") ||
            arguments.value(1).toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), {}));
            return true;
        }
        QMutexLocker lock(&mutex_);
        QVariant value = QVariant::fromValue(QDBusVariant(scheme_));
        if (member == QLatin1String("Read")) value = QVariant::fromValue(QDBusVariant(value));
        connection.send(message.createReply(value));
        return true;
    }
    void setScheme(uint scheme) {
        QMutexLocker lock(&mutex_);
        scheme_ = scheme;
    }

private:
    bool old_;
    QMutex mutex_;
    uint scheme_ = 1; // prefer dark
};

QDBusMessage settingChanged(const QString& group, const QString& key, uint value) {
    auto signal = QDBusMessage::createSignal(portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                             QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    return signal;
}

TEST(AppearancePortal, UnwrapsTheNumberFromOneOrTwoVariants) {
    EXPECT_EQ(AppearancePortal::unwrap(QVariant::fromValue(QDBusVariant(2u))), 2u);
    EXPECT_EQ(AppearancePortal::unwrap(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))), 1u);
    EXPECT_EQ(AppearancePortal::unwrap(QVariant::fromValue(QDBusVariant(QStringLiteral("dark")))), std::nullopt);
}

TEST(AppearancePortal, ReadsTheSchemeAndFollowsItsChanges) {
    const auto privateBus = lumivale::testing::startPrivateBus();
    if (!privateBus) GTEST_SKIP() << lumivale::testing::noDBusDaemon;
    testing::application();
    const auto address = QString::fromStdString(privateBus->address());
    for (const bool old : {false, true}) {
        QThread portalThread;
        portalThread.start();
        FakeSettingsPortal portal(old);
        portal.moveToThread(&portalThread);
        {
            auto portalConnection = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
            ASSERT_TRUE(portalConnection.registerVirtualObject(portalPath, &portal));
            ASSERT_TRUE(portalConnection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
            auto app = QDBusConnection::connectToBus(address, QStringLiteral("app"));
            std::vector<std::optional<std::uint32_t>> heard;
            AppearancePortal watch(app, [&](std::optional<std::uint32_t> scheme) { heard.push_back(scheme); });
            ASSERT_TRUE(processEventsUntil([&] { return !heard.empty(); }));
            EXPECT_EQ(watch.colorScheme(), 1u) << (old ? "Read" : "ReadOne");

            portalConnection.send(settingChanged("org.gnome.desktop.interface", "color-scheme", 2)); // not ours
            portalConnection.send(settingChanged("org.freedesktop.appearance", "color-scheme", 2));
            ASSERT_TRUE(processEventsUntil([&] { return heard.size() > 1; }));
            EXPECT_EQ(heard, (std::vector<std::optional<std::uint32_t>>{1u, 2u}));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        portalThread.quit();
        portalThread.wait();
    }

    // No portal on the bus: nothing is known.
    auto bare = QDBusConnection::connectToBus(address, QStringLiteral("bare"));
    bool answered = false;
    AppearancePortal none(bare, [&](std::optional<std::uint32_t>) { answered = true; });
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    EXPECT_EQ(none.colorScheme(), std::nullopt);
    QDBusConnection::disconnectFromBus(QStringLiteral("bare"));
}

} // namespace
} // namespace lumivale
