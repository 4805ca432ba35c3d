/*
 * Tests the updater's on/off flag and its manual check, with and without a checker behind it.
 * Writes go to the checker each time, while listeners hear only of real changes.
 */
#include "LumivaleApp/Update/AppUpdater.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumivale::app {
namespace {

// Records into variables of the test, since the updater takes ownership of the checker; they must
// outlive the updater.
struct FakeChecker final : UpdateChecker {
    bool flag = true;
    std::vector<bool>* pushed;
    int* checks;
    FakeChecker(std::vector<bool>* pushedTo, int* checkCount) : pushed(pushedTo), checks(checkCount) {}
    bool automaticallyChecks() const override { return flag; }
    void setAutomaticallyChecks(bool on) override {
        flag = on;
        pushed->push_back(on);
    }
    void checkForUpdates() override { ++*checks; }
};

TEST(AppUpdater, WithoutAConfigurationThereIsNothingToCheckAndTheFlagIsOnlyAProperty) {
    AppUpdater updater(nullptr);
    int changes = 0;
    updater.onChange([&] { ++changes; });
    EXPECT_FALSE(updater.hasChecker());
    EXPECT_FALSE(updater.automaticallyChecks());
    updater.setAutomaticallyChecks(true);
    EXPECT_TRUE(updater.automaticallyChecks());
    // One change, from false to true; reading the flag notifies nobody.
    EXPECT_EQ(changes, 1);
    updater.checkForUpdates(); // does nothing
}

TEST(AppUpdater, StartsWithTheCheckersFlagAndPushesEveryWriteButNotifiesOnlyChanges) {
    std::vector<bool> pushed;
    int checks = 0;
    AppUpdater updater(std::make_unique<FakeChecker>(&pushed, &checks));
    int changes = 0;
    updater.onChange([&] { ++changes; });
    EXPECT_TRUE(updater.automaticallyChecks());
    updater.setAutomaticallyChecks(false);
    updater.setAutomaticallyChecks(false);
    // Both writes reach the checker, though the second changes nothing, and reading its initial
    // flag pushes nothing back.
    EXPECT_EQ(pushed, (std::vector<bool>{false, false}));
    EXPECT_EQ(changes, 1);
    updater.checkForUpdates();
    EXPECT_EQ(checks, 1);
}

} // namespace
} // namespace lumivale::app
