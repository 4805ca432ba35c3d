// The session's notifications on their own, without a controller around them.
#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleController/SessionNotices.h"
#include "LumivaleController/Testing/RecordingNotifier.h"

#include <gtest/gtest.h>

namespace lumivale::doubles {
namespace {

struct Notices : ::testing::Test {
    Localizer english{"en", "en_US", embeddedStringCatalog("en"), "UTC"};
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    SessionNotices notices{notifier, english};
};

TEST_F(Notices, EachWarningKindOncePerSessionAndNotCountedWhileOff) {
    const auto thermal = SessionWarning::thermalElevated(ThermalLevel::serious);
    const auto battery = SessionWarning::batteryApproachingFloor(23, 20);
    notices.warnings({thermal}, false);
    EXPECT_TRUE(notifier->posted.empty());
    notices.warnings({thermal}, true);
    notices.warnings({battery, thermal}, true);
    notices.warnings({SessionWarning::thermalElevated(ThermalLevel::critical)}, true);
    EXPECT_EQ(notifier->ids(),
              (std::vector<std::string>{"warning.thermalElevated", "warning.batteryApproachingFloor"}));
    EXPECT_EQ(notifier->posted[0],
              (RecordingNotifier::Posted{"warning.thermalElevated", english.tr("notify.warning.title"),
                                         english.warning(thermal)}));
    notices.sessionStarted();
    notices.warnings({battery}, true);
    EXPECT_EQ(notifier->posted.size(), 3u);
}

TEST_F(Notices, EndsTheUserAskedForAreNotTold) {
    for (const auto& reason : {SessionEndReason::userStopped(), SessionEndReason::autoIdle()})
        notices.ended(reason, true);
    notices.ended(SessionEndReason::unplugged(), false);
    EXPECT_TRUE(notifier->posted.empty());
    notices.ended(SessionEndReason::unplugged(), true);
    EXPECT_EQ(notifier->posted,
              (std::vector<RecordingNotifier::Posted>{
                  {"ended", english.tr("notify.ended.title"), english.endReason(SessionEndReason::unplugged())}}));
}

} // namespace
} // namespace lumivale::doubles
