#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleController/L10n/FormatPlaceholders.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleXPC/HelperErrorCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace lumivale {
namespace {

Localizer fixed(std::string_view language, std::string locale) {
    return Localizer(std::string(language), std::move(locale), embeddedStringCatalog(language), "UTC");
}

const StringCatalog& catalog(std::string_view language) {
    const auto* table = embeddedStringCatalog(language);
    EXPECT_NE(table, nullptr) << language;
    static const StringCatalog empty;
    return table ? *table : empty;
}

// Every language holds exactly the development language's keys, each with the same conversions in
// the same order, so no translation can ask for arguments its callers do not pass.
TEST(StringTables, EveryLanguageHoldsTheSameKeysAndConversions) {
    ASSERT_EQ(Localizer::localizations(), (std::vector<std::string_view>{"en", "cs"}));
    std::map<std::string, std::vector<std::string>> reference;
    for (const auto& entry : catalog("en").entries()) reference[entry.key] = formatPlaceholders(entry.text);
    ASSERT_GT(reference.size(), 200u);
    for (const auto& source : embeddedCatalogs()) {
        SCOPED_TRACE(std::string(source.language));
        StringCatalog parsed;
        ASSERT_NO_THROW(parsed = StringCatalog::parse(source.poText));
        EXPECT_EQ(parsed.language(), source.language);
        std::set<std::string> keys;
        for (const auto& entry : parsed.entries()) {
            keys.insert(entry.key);
            const auto found = reference.find(entry.key);
            if (found == reference.end()) {
                ADD_FAILURE() << "not in the development language: " << entry.key;
                continue;
            }
            EXPECT_EQ(formatPlaceholders(entry.text), found->second) << entry.key << ": " << entry.text;
        }
        for (const auto& [key, placeholders] : reference) EXPECT_TRUE(keys.contains(key)) << "missing: " << key;
    }
}

// The key families that code builds from enumerations name keys that exist in every language.
TEST(StringTables, KeyFamiliesAreComplete) {
    for (const auto language : Localizer::localizations()) {
        SCOPED_TRACE(std::string(language));
        const auto localizer = fixed(language, std::string(language));
        std::vector<std::string> texts;
        for (const auto kind : allSessionModeKinds) texts.push_back(localizer.mode(kind));
        for (const auto level : allThermalLevels) texts.push_back(localizer.thermal(level));
        for (const auto name : SessionEndReason::caseNames)
            texts.push_back(localizer.tr("reason." + std::string(name)));
        for (const auto name : SessionWarning::caseNames) texts.push_back(localizer.tr("warning." + std::string(name)));
        for (const auto code : allHelperErrorCodes) {
            const auto key = std::string(caseName(code));
            EXPECT_NE(localizer.helperError(key), key);
        }
        for (const auto kind : HelperStatus::LastAction::knownKinds)
            for (const char* detail : {"true", "false"}) {
                const HelperStatus::LastAction action{.kind = std::string(kind), .detail = detail};
                EXPECT_NE(localizer.helperAction(action), kind);
            }
        for (const auto& text : texts) EXPECT_FALSE(text.starts_with("\u27E6")) << text;
    }
}

TEST(Localizer, MissingKeysShowTheirMarker) {
    const auto en = fixed("en", "en");
    EXPECT_EQ(en.tr("mode.nothing"), "\u27E6mode.nothing\u27E7");
    EXPECT_EQ(en.format("no.such.format", 12, std::string("text")), "\u27E6no.such.format\u27E7");
    // A language without a table shows markers, never another language's text.
    const Localizer none("xx", "xx", nullptr);
    EXPECT_EQ(none.tr("mode.auto"), "\u27E6mode.auto\u27E7");
    EXPECT_EQ(none.mode(SessionModeKind::automatic), "\u27E6mode.auto\u27E7");
}

TEST(Localizer, TranslationsThatDoNotFitTheirArgumentsNeverCrash) {
    const auto table = StringCatalog::parse(R"po(
msgid "reason.batteryFloor"
msgstr "Baterie %s %s %d"
msgid "notify.started.hookIn"
msgstr "%n %999999999999d"
msgid "plain.percent"
msgstr "100 % sure, %d"
msgid "only.here"
msgstr "Value %d"
)po");
    const Localizer cs("cs", "cs_CZ", &table);
    // The English text fits, so it stands in.
    EXPECT_EQ(cs.format("reason.batteryFloor", 7), "Battery at 7 %");
    EXPECT_EQ(cs.format("notify.started.hookIn", "Codex CLI", "app"), "Codex CLI started working in app.");
    // No fitting text anywhere: the text unfilled.
    EXPECT_EQ(cs.format("only.here", "not a number"), "Value %d");
    EXPECT_EQ(cs.format("only.here"), "Value %d");
    const auto en = fixed("en", "en");
    EXPECT_EQ(en.format("notify.started.hookIn", "only one"), "%s started working in %s.");
    EXPECT_EQ(en.format("reason.batteryFloor", std::string("x")), "Battery at %d %%");
    // Plain lookup never formats.
    EXPECT_EQ(cs.tr("plain.percent"), "100 % sure, %d");
    // Extra arguments are ignored.
    EXPECT_EQ(en.format("reason.batteryFloor", 5, 6), "Battery at 5 %");
}

TEST(Localizer, KeyFamilies) {
    const auto en = fixed("en", "en");
    EXPECT_EQ(en.endReason(SessionEndReason::batteryFloor(12)), "Battery at 12 %");
    EXPECT_EQ(en.endReason(SessionEndReason::thermal(ThermalLevel::critical)), "Too hot: Critical");
    EXPECT_EQ(en.endReason(SessionEndReason::commandFinished(-3)), "Command finished (exit code -3)");
    EXPECT_EQ(en.endReason(SessionEndReason::error("timeout")), "Error: The helper did not answer in time");
    EXPECT_EQ(en.endReason(SessionEndReason::error("weird 100%")), "Error: weird 100%");
    EXPECT_EQ(en.endReason(SessionEndReason::userStopped()), "Stopped");
    EXPECT_EQ(en.warning(SessionWarning::batteryApproachingFloor(23, 20)), "Battery at 23 %, stops at 20 %");
    EXPECT_EQ(en.warning(SessionWarning::thermalElevated(ThermalLevel::serious)), "Temperature: Hot");
    EXPECT_EQ(en.warning(SessionWarning::endingSoon(300)), "Ends in " + en.duration(300));
    EXPECT_EQ(en.warning(SessionWarning::batteryUnknown()), "Battery level cannot be read");
    EXPECT_EQ(en.mode(SessionModeKind::automatic), "Auto");
    const auto cs = fixed("cs", "cs_CZ");
    EXPECT_EQ(cs.endReason(SessionEndReason::batteryFloor(12)), "Baterie na 12 %");
    EXPECT_EQ(cs.helperError("noSuchCode"), "noSuchCode");
}

TEST(Localizer, HelperActionFollowsTheValueTheHelperTriedToSet) {
    struct Case {
        const char* kind;
        std::optional<std::string> detail;
        std::string key;
    };
    const std::vector<Case> cases{
        {"setSleepDisabled", "true", "helper.action.setSleepDisabled.on"},
        {"setSleepDisabled", "false", "helper.action.setSleepDisabled.off"},
        {"setSleepDisabled", "true: Failed to take the lock", "helper.action.setSleepDisabled.on"},
        {"verifySleepDisabled", "expected true, got false", "helper.action.verifySleepDisabled.on"},
        {"verifySleepDisabled", "expected false, got true", "helper.action.verifySleepDisabled.off"},
        {"verifySleepDisabled", std::nullopt, "helper.action.verifySleepDisabled.off"},
        {"forceSleep", "true", "helper.action.forceSleep"},
    };
    for (const auto& c : cases) {
        const HelperStatus::LastAction action{.kind = c.kind, .detail = c.detail};
        EXPECT_EQ(Localizer::helperActionKey(action), c.key);
    }
    const auto en = fixed("en", "en");
    EXPECT_EQ(en.helperAction({.kind = "setSleepDisabled", .detail = "false"}), "Sleep allowed");
    EXPECT_EQ(en.helperAction({.kind = "reboot"}), "reboot");
}

TEST(Localizer, LanguageAndLocaleChoice) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string language;
        std::string locale;
    };
    const std::vector<Case> cases{
        {{}, "en", "en"},
        {{{"LANG", "C.UTF-8"}}, "en", "en"},
        {{{"LANG", "cs_CZ.UTF-8"}}, "cs", "cs_CZ"},
        // Czech texts with an English region: numbers and dates follow Czech.
        {{{"LANGUAGE", "cs"}, {"LANG", "en_US.UTF-8"}}, "cs", "cs_CZ"},
        // The user's own region stays in force when its language is the application's.
        {{{"LANG", "en_GB.UTF-8"}}, "en", "en_GB"},
        {{{"LANG", "cs_SK.UTF-8"}}, "cs", "cs_SK"},
        {{{"LANGUAGE", "de:cs:en"}, {"LANG", "de_DE.UTF-8"}}, "cs", "cs_CZ"},
        {{{"LANG", "de_DE.UTF-8"}}, "en", "en"},
        // gettext ignores LANGUAGE under the C locale.
        {{{"LANGUAGE", "cs"}, {"LC_ALL", "C"}}, "en", "en"},
        {{{"LC_ALL", "cs_CZ.UTF-8@euro"}, {"LANG", "en_GB.UTF-8"}}, "cs", "cs_CZ"},
        {{{"LC_MESSAGES", "cs_CZ.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}}, "cs", "cs_CZ"},
        {{{"LC_MESSAGES", "en_US.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}}, "en", "en_GB"},
    };
    for (const auto& c : cases) {
        const auto preferences = LanguagePreferences::fromEnvironment([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        const Localizer localizer(preferences);
        EXPECT_EQ(localizer.languageCode(), c.language) << testing::PrintToString(c.environment);
        EXPECT_EQ(localizer.localeIdentifier(), c.locale) << testing::PrintToString(c.environment);
    }
}

TEST(Localizer, Countdown) {
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0:00"},
        {-5, "0:00"},
        {59.2, "1:00"},
        {65, "1:05"},
        {3599, "59:59"},
        {3599.5, "1:00:00"},
        {3600, "1:00:00"},
        {25 * 3600 + 61, "25:01:01"},
        {std::nan(""), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
        {std::numeric_limits<double>::infinity(), "277777777777:46:40"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Localizer::countdown(seconds), text) << seconds;
}

TEST(Localizer, DurationAllowsUnitsByLength) {
    const auto en = fixed("en", "en");
    const std::vector<std::pair<double, std::string>> cases{
        {59, "59 sec"},          {59.9, "59 sec"}, {60, "1 min"},
        {3599, "59 min"},        {3600, "1 hr"},   {3660, "1 hr, 1 min"},
        {90061, "25 hr, 1 min"}, {-10, "0 sec"},   {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(en.duration(seconds), text) << seconds;
    EXPECT_EQ(fixed("cs", "cs_CZ").duration(3660), "1 h, 1 min");
}

TEST(Localizer, DatesFollowTheLocale) {
    const Date newYear{1767225600 + 15.5 * 3600}; // 2026-01-01 15:30 UTC
    EXPECT_EQ(fixed("en", "en").date(newYear), "January 1, 2026");
    EXPECT_EQ(fixed("cs", "cs_CZ").date(newYear), "1. ledna 2026");
    EXPECT_EQ(fixed("en", "en_GB").dateTime(newYear), "1 Jan 2026, 15:30");
    EXPECT_EQ(fixed("cs", "cs_CZ").dateTime(newYear), "1. 1. 2026 15:30");
    EXPECT_EQ(fixed("en", "en").date(Date{std::nan("")}), "");
}

TEST(Localizer, FromTheProcessEnvironment) {
    // The process's own environment picks some language with a table.
    const Localizer text(LanguagePreferences::fromEnvironment());
    const auto& language = text.languageCode();
    EXPECT_TRUE(language == "en" || language == "cs") << language;
    EXPECT_EQ(text.tr("mode.auto").find("⟦"), std::string::npos);
    EXPECT_EQ(Localizer::countdown(65), "1:05");
}

} // namespace
} // namespace lumivale
