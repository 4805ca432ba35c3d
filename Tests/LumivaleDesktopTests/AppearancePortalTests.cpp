/*
 * Checks how the desktop's colour scheme is read and followed over D-Bus, using a fake settings
 * portal on a private bus. The watcher answers through a callback, first with the current value
 * and then on changes, so the tests run the event loop until the callback has been heard.
 */
#include "LumivaleDesktop/AppearancePortal.h"
#include "Support/FakeSettingsPortal.h"
#include "Support/PrivateBus.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

namespace lumivale {
namespace {

using testing::processEventsUntil;

TEST(AppearancePortal, UnwrapsTheNumberFromOneOrTwoVariants) {
    // The number may sit in one variant or in a variant inside another, and both must give the
    // plain value. Content that is not a number gives an empty result.
    EXPECT_EQ(AppearancePortal::unwrap(QVariant::fromValue(QDBusVariant(2u))), 2u);
    EXPECT_EQ(AppearancePortal::unwrap(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))), 1u);
    EXPECT_EQ(AppearancePortal::unwrap(QVariant::fromValue(QDBusVariant(QStringLiteral("dark")))), std::nullopt);
}

TEST(AppearancePortal, ReadsTheSchemeAndFollowsItsChanges) {
    const auto privateBus = lumivale::testing::startPrivateBus();
    if (!privateBus) GTEST_SKIP() << lumivale::testing::noDBusDaemon;
    testing::application();
    const auto address = QString::fromStdString(privateBus->address());
    // Runs once for each of the portal's two read methods, ReadOne and the older Read.
    for (const bool old : {false, true}) {
        {
            testing::SettingsPortalOnBus portal(address, 1, old);
            ASSERT_TRUE(portal.registered());
            auto app = QDBusConnection::connectToBus(address, QStringLiteral("app"));
            std::vector<std::optional<std::uint32_t>> heard;
            AppearancePortal watch(app, [&](std::optional<std::uint32_t> scheme) { heard.push_back(scheme); });
            ASSERT_TRUE(processEventsUntil([&] { return !heard.empty(); }));
            EXPECT_EQ(watch.colorScheme(), 1u) << (old ? "Read" : "ReadOne");

            portal.send(testing::settingChanged(QStringLiteral("org.gnome.desktop.interface"),
                                                QStringLiteral("color-scheme"), 2)); // not ours
            portal.change(2);
            ASSERT_TRUE(processEventsUntil([&] { return heard.size() > 1; }));
            EXPECT_EQ(heard, (std::vector<std::optional<std::uint32_t>>{1u, 2u}));
        }
        // The inner block has already destroyed the watcher and the portal. Closing the connection
        // frees the name "app" for the next pass.
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    }

    // No portal on the bus: nothing is known.
    auto bare = QDBusConnection::connectToBus(address, QStringLiteral("bare"));
    // A separate flag is needed because colorScheme() is empty both before the answer and after a
    // failed one.
    bool answered = false;
    AppearancePortal none(bare, [&](std::optional<std::uint32_t>) { answered = true; });
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    EXPECT_EQ(none.colorScheme(), std::nullopt);
    QDBusConnection::disconnectFromBus(QStringLiteral("bare"));
}

} // namespace
} // namespace lumivale
