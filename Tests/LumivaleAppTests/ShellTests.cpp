/*
 * Checks the parts of the app's shell that turn data into what is shown or run: a controller
 * status into a style, title and tray time, and a command line into options and a URL. The text
 * source is passed in with each call, so one process can test two languages side by side. No
 * controller runs here; statuses are built by hand and the status intent is given none.
 */
#include "LumivaleApp/Shell/LaunchArguments.h"
#include "LumivaleApp/Shell/StatusModel.h"
#include "LumivaleApp/Shortcuts/Intents.h"
#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleController/Testing/EnglishText.h"

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

TEST(StatusModel, MapsEveryControllerStatusToItsStyleAndTitle) {
    struct Case {
        AppStatus status;
        std::optional<double> remaining;
        StatusKind kind;
        std::string titleKey;
    };
    // The two holding rows differ only in the remaining time, so a hold without a deadline has to
    // keep the same style and title.
    const std::vector<Case> cases = {
        {AppStatus::idle(), std::nullopt, StatusKind::idle, "status.idle"},
        {AppStatus::armed(), std::nullopt, StatusKind::armed, "status.armed"},
        {AppStatus::holding(), 90, StatusKind::holding, "status.holding"},
        {AppStatus::holding(), std::nullopt, StatusKind::holding, "status.holding"},
        {AppStatus::helperMissing(), std::nullopt, StatusKind::helperMissing, "status.helperMissing"},
        // A normal end looks idle, a safety stop looks stopped.
        {AppStatus::ended(SessionEndReason::timerElapsed()), std::nullopt, StatusKind::ended, "status.idle"},
        {AppStatus::ended(SessionEndReason::batteryFloor(10)), std::nullopt, StatusKind::ended, "status.stopped"},
    };
    for (const auto& c : cases) {
        const auto shown = StatusModel::make(c.status, c.remaining, doubles::englishText());
        EXPECT_EQ(shown.kind, c.kind) << c.titleKey;
        EXPECT_EQ(shown.style.titleKey, c.titleKey);
        EXPECT_EQ(shown.title, doubles::englishText().tr(c.titleKey));
        EXPECT_EQ(shown.remaining, c.kind == StatusKind::holding ? c.remaining : std::nullopt);
    }
}

TEST(StatusModel, OnlyAHoldWithADeadlineCarriesTheTimeIntoTheTray) {
    // 61 s rounds up to two minutes, hence 0:02.
    EXPECT_EQ(StatusModel::make(AppStatus::holding(), 61, doubles::englishText()).tray(true).iconTime, "0:02");
    // The controller's remaining time of an armed auto session is not a hold's deadline.
    EXPECT_FALSE(StatusModel::make(AppStatus::armed(), 61, doubles::englishText()).tray(true).iconTime);
}

TEST(StatusModel, TheTrayAndTheDesktopActionsSpeakTheLanguageTheyAreGiven) {
    // Whatever the environment of the process says now: the texts are those of the given language.
    const Localizer czech("cs", "cs_CZ", embeddedStringCatalog("cs"), "UTC");
    for (const Localizer* text : {&doubles::englishText(), &czech}) {
        EXPECT_EQ(StatusModel::make(AppStatus::idle(), std::nullopt, *text).title, text->tr("status.idle"));
        // Without a controller the intent fails, which brings out an error text that can be
        // compared in each language.
        const auto notRunning = GetStatusIntent{}.perform(nullptr, *text);
        ASSERT_FALSE(notRunning.ok());
        EXPECT_EQ(notRunning.error().text, text->tr("intent.error.notRunning"));
    }
    // Without this, two catalogues with equal texts would let the loop pass whatever language was
    // used.
    EXPECT_NE(czech.tr("status.idle"), doubles::englishText().tr("status.idle"));
}

TEST(LaunchArguments, TakesTheSimulatedMachineFolderAsTheOptionsValue) {
    // The value looks like a URL to open and is followed by a real option: the parser has to
    // consume it with its option and still read what comes next.
    const char* argv[] = {"lumivale-app", "--simulated-machine", "lumivale://on", "-LumivaleShowHistory"};
    const auto arguments = LaunchArguments::parse(4, argv);
    EXPECT_EQ(arguments.simulatedMachine, "lumivale://on"); // a value, never the URL to run
    EXPECT_FALSE(arguments.url);
    EXPECT_TRUE(arguments.has(showHistoryOption));
    // As the last word the option has no value left, so the field stays empty and parsing must not
    // read past the two entries.
    const char* last[] = {"lumivale-app", "--simulated-machine"};
    EXPECT_FALSE(LaunchArguments::parse(2, last).simulatedMachine);
}

} // namespace
} // namespace lumivale::app
