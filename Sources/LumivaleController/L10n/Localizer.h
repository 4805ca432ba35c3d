// User-facing text in one language: key lookup with a visible marker for a missing key, printf-style
// formats filled through fmt, the session vocabulary's key families, and durations, countdowns and
// dates formatted through ICU in the language's locale.
#pragma once

#include "LumivaleController/L10n/LanguagePreferences.h"
#include "LumivaleCore/Date.h"
#include "LumivaleCore/SessionEndReason.h"
#include "LumivaleCore/SessionMode.h"
#include "LumivaleCore/SessionWarning.h"
#include "LumivaleCore/ThermalLevel.h"
#include "LumivaleXPC/HelperStatus.h"

#include <fmt/printf.h>

#include <span>
#include <string>
#include <string_view>

namespace lumivale {

class StringCatalog;

class Localizer {
public:
    static constexpr std::string_view developmentLanguage = "en";

    // The language codes that have a string table, the development language first.
    static std::vector<std::string_view> localizations();

    // The first preferred language that has a table; "en" when none has.
    static std::string languageCode(const std::vector<std::string>& preferredLanguages);
    // The locale for formatting: the current locale when its language is the application language
    // (the user's region settings stay in force), else "cs_CZ" for Czech, else the language code.
    static std::string locale(std::string_view languageCode, std::string_view currentLocale);

    explicit Localizer(const LanguagePreferences& preferences);
    // A fixed language with the given table (kept alive by the caller); for previews and tests.
    Localizer(std::string languageCode, std::string localeIdentifier, const StringCatalog* catalog,
              std::string timeZone = {});

    const std::string& languageCode() const { return languageCode_; }
    const std::string& localeIdentifier() const { return localeIdentifier_; }

    // The text of a key, or "⟦key⟧" when the language has none. No formatting: a "%" stays.
    std::string tr(std::string_view key) const;

    // The text of a key used as a printf-style format, filled with the arguments (integers and
    // texts) in order. A missing key gives its marker without the arguments. A translation whose
    // conversions do not fit the arguments falls back to the development language's text, and
    // when that does not fit either, to the unfilled text: a bad translation never crashes.
    template <class... Args> std::string format(std::string_view key, const Args&... args) const {
        return formatArguments(key, fmt::make_printf_args(args...));
    }
    std::string formatArguments(std::string_view key, fmt::printf_args args) const;

    std::string endReason(const SessionEndReason& reason) const;
    std::string warning(const SessionWarning& warning) const;
    std::string mode(SessionModeKind kind) const;
    std::string thermal(ThermalLevel level) const;
    // The text of "helperError.<key>", or the key itself when there is none.
    std::string helperError(std::string_view key) const;
    // The text of the helper's last action, or its kind itself when there is none.
    std::string helperAction(const HelperStatus::LastAction& action) const;

    // Abbreviated, at most two units: hours and minutes from 3600 s, minutes from 60 s, else seconds;
    // negative counts as 0. Empty when it cannot be formatted (not finite).
    std::string duration(double seconds) const;
    // "m:ss" below an hour, else "h:mm:ss" (hours not capped); rounded up, negative as 0; ASCII digits.
    static std::string countdown(double seconds);
    // Long date without time, in the locale and the time zone.
    std::string date(Date date) const;
    // Abbreviated date with short time.
    std::string dateTime(Date date) const;

    // "helper.action.<kind>", with ".on" or ".off" after the two sleep-setting kinds.
    static std::string helperActionKey(const HelperStatus::LastAction& action);

private:
    std::string languageCode_;
    std::string localeIdentifier_;
    std::string timeZone_;
    const StringCatalog* catalog_;
};

} // namespace lumivale
