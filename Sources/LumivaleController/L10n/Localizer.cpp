#include "LumivaleController/L10n/Localizer.h"

#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleCore/VariantCase.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>

namespace lumivale {

namespace {

constexpr std::string_view markerOpen = "\u27E6";
constexpr std::string_view markerClose = "\u27E7";

std::string marker(std::string_view key) {
    std::string text(markerOpen);
    text += key;
    text += markerClose;
    return text;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

const StringCatalog* embeddedStringCatalog(std::string_view language) {
    static const auto tables = [] {
        std::map<std::string, StringCatalog, std::less<>> parsed;
        for (const auto& catalog : embeddedCatalogs()) {
            try {
                parsed.emplace(std::string(catalog.language), StringCatalog::parse(catalog.poText));
            } catch (const StringCatalogError&) {
                parsed.emplace(std::string(catalog.language), StringCatalog{});
            }
        }
        return parsed;
    }();
    const auto found = tables.find(language);
    return found == tables.end() ? nullptr : &found->second;
}

std::vector<std::string_view> Localizer::localizations() {
    std::vector<std::string_view> languages;
    for (const auto& catalog : embeddedCatalogs()) languages.push_back(catalog.language);
    return languages;
}

std::string Localizer::languageCode(const std::vector<std::string>& preferredLanguages) {
    const auto available = localizations();
    for (const auto& preferred : preferredLanguages) {
        const auto language = localeLanguage(preferred);
        for (const auto candidate : available)
            if (candidate == language) return language;
    }
    return std::string(developmentLanguage);
}

std::string Localizer::locale(std::string_view languageCode, std::string_view currentLocale) {
    const auto currentLanguage = localeLanguage(currentLocale);
    if (!currentLanguage.empty() && currentLanguage == languageCode) return lumivale::localeIdentifier(currentLocale);
    if (languageCode == "cs") return "cs_CZ";
    return std::string(languageCode);
}

Localizer::Localizer(const LanguagePreferences& preferences)
    : languageCode_(languageCode(preferences.preferredLanguages)),
      localeIdentifier_(locale(languageCode_, preferences.currentLocale)), timeZone_(preferences.timeZone),
      catalog_(embeddedStringCatalog(languageCode_)) {}

Localizer::Localizer(std::string languageCode, std::string localeIdentifier, const StringCatalog* catalog,
                     std::string timeZone)
    : languageCode_(std::move(languageCode)), localeIdentifier_(std::move(localeIdentifier)),
      timeZone_(std::move(timeZone)), catalog_(catalog) {}

std::string Localizer::tr(std::string_view key) const {
    if (catalog_)
        if (const auto text = catalog_->find(key)) return std::string(*text);
    return marker(key);
}

std::string Localizer::formatArguments(std::string_view key, fmt::printf_args args) const {
    const auto found = catalog_ ? catalog_->find(key) : std::nullopt;
    if (!found) return marker(key);
    const auto translation = *found;
    try {
        return fmt::vsprintf(fmt::string_view(translation.data(), translation.size()), args);
    } catch (const fmt::format_error&) {
    }
    if (const auto* development = embeddedStringCatalog(developmentLanguage); development && development != catalog_) {
        if (const auto fallback = development->find(key)) {
            try {
                return fmt::vsprintf(fmt::string_view(fallback->data(), fallback->size()), args);
            } catch (const fmt::format_error&) {
            }
        }
    }
    return std::string(translation);
}

std::string Localizer::thermal(ThermalLevel level) const { return tr("thermal." + std::string(rawValue(level))); }

std::string Localizer::mode(SessionModeKind kind) const { return tr("mode." + std::string(rawValue(kind))); }

std::string Localizer::helperError(std::string_view key) const {
    auto text = tr("helperError." + std::string(key));
    if (text.starts_with(markerOpen)) return std::string(key);
    return text;
}

std::string Localizer::helperActionKey(const HelperStatus::LastAction& action) {
    if (action.kind == "setSleepDisabled" || action.kind == "verifySleepDisabled") {
        const std::string_view detail = action.detail ? std::string_view(*action.detail) : std::string_view();
        const bool on = detail.starts_with("true") || detail.starts_with("expected true");
        return "helper.action." + action.kind + (on ? ".on" : ".off");
    }
    return "helper.action." + action.kind;
}

std::string Localizer::helperAction(const HelperStatus::LastAction& action) const {
    auto text = tr(helperActionKey(action));
    if (text.starts_with(markerOpen)) return action.kind;
    return text;
}

std::string Localizer::endReason(const SessionEndReason& reason) const {
    const std::string key = "reason." + std::string(reason.id());
    return std::visit(
        Overloaded{
            [&](const SessionEndReason::BatteryFloor& floor) { return format(key, floor.percent); },
            [&](const SessionEndReason::Thermal& thermalStop) { return format(key, thermal(thermalStop.level)); },
            [&](const SessionEndReason::CommandFinished& finished) { return format(key, finished.exitCode); },
            [&](const SessionEndReason::Error& error) { return format(key, helperError(error.message)); },
            [&](const auto&) { return tr(key); },
        },
        reason.value);
}

std::string Localizer::warning(const SessionWarning& warning) const {
    const std::string key = "warning." + std::string(warning.id());
    return std::visit(
        Overloaded{
            [&](const SessionWarning::BatteryApproachingFloor& battery) {
                return format(key, battery.percent, battery.floor);
            },
            [&](const SessionWarning::ThermalElevated& elevated) { return format(key, thermal(elevated.level)); },
            [&](const SessionWarning::BatteryUnknown&) { return tr(key); },
            [&](const SessionWarning::EndingSoon& soon) { return format(key, duration(soon.remaining)); },
        },
        warning.value);
}

std::string Localizer::duration(double seconds) const {
    if (std::isnan(seconds) || seconds < 0) seconds = 0;
    if (!std::isfinite(seconds)) return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::MeasureFormat formatter(icu::Locale(localeIdentifier_.c_str()), UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status)) return {};
    std::vector<icu::Measure> measures;
    const auto add = [&](double amount, icu::MeasureUnit* unit) {
        if (U_SUCCESS(status)) measures.emplace_back(icu::Formattable(amount), unit, status);
        else delete unit;
    };
    if (seconds >= 3600) {
        const double hours = std::floor(seconds / 3600);
        const double minutes = std::floor((seconds - hours * 3600) / 60);
        add(hours, icu::MeasureUnit::createHour(status));
        // Whole hours read as "2 hr", not "2 hr, 0 min".
        if (minutes > 0) add(minutes, icu::MeasureUnit::createMinute(status));
    } else if (seconds >= 60) {
        add(std::floor(seconds / 60), icu::MeasureUnit::createMinute(status));
    } else {
        add(std::floor(seconds), icu::MeasureUnit::createSecond(status));
    }
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    formatter.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
    if (U_FAILURE(status)) return {};
    return utf8(text);
}

std::string Localizer::countdown(double seconds) {
    // Callers pass differences of dates; anything beyond a few thousand years is clamped rather
    // than converted out of range.
    constexpr double limit = 1e15;
    double rounded = std::isnan(seconds) ? 0 : std::ceil(seconds);
    if (rounded < 0) rounded = 0;
    if (rounded > limit) rounded = limit;
    const auto s = static_cast<long long>(rounded);
    if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
    return fmt::format("{}:{:02}:{:02}", s / 3600, s % 3600 / 60, s % 60);
}

namespace {

std::string formatDate(Date date, std::unique_ptr<icu::DateFormat> formatter, const std::string& timeZone) {
    if (!formatter || !std::isfinite(date.secondsSince1970)) return {};
    if (!timeZone.empty()) formatter->adoptTimeZone(icu::TimeZone::createTimeZone(timeZone.c_str()));
    icu::UnicodeString text;
    formatter->format(date.secondsSince1970 * 1000.0, text);
    return utf8(text);
}

} // namespace

std::string Localizer::date(Date date) const {
    return formatDate(date,
                      std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(
                          icu::DateFormat::kLong, icu::Locale(localeIdentifier_.c_str()))),
                      timeZone_);
}

std::string Localizer::dateTime(Date date) const {
    return formatDate(date,
                      std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                          icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(localeIdentifier_.c_str()))),
                      timeZone_);
}

} // namespace lumivale
