// What the user's session says about language and formatting, read from the locale environment.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumivale {

struct LanguagePreferences {
    // Most wanted first, as the environment writes them ("cs_CZ.UTF-8", "en", "C").
    std::vector<std::string> preferredLanguages;
    // The messages locale ("cs_CZ.UTF-8"): LC_ALL, else LC_MESSAGES, else LANG; empty when none is set.
    std::string messagesLocale;
    // The locale that numbers and dates follow ("en_GB.UTF-8"); empty or "C" when none is set.
    std::string currentLocale;
    // An IANA time zone for dates; empty for the system's own.
    std::string timeZone;

    // LANGUAGE (a colon-separated list, honoured unless the messages locale is C or POSIX, as
    // gettext does), then the messages locale (LC_ALL, else LC_MESSAGES, else LANG). The current
    // locale is LC_ALL, else LC_TIME, else LANG.
    static LanguagePreferences fromEnvironment();
    static LanguagePreferences fromEnvironment(const std::function<const char*(const char*)>& variable);

    friend bool operator==(const LanguagePreferences&, const LanguagePreferences&) = default;
};

// The language part of a POSIX locale name, lower-cased ("cs_CZ.UTF-8@euro" gives "cs"); empty
// for "C", "POSIX" and the empty name.
std::string localeLanguage(std::string_view localeName);
// The name without codeset and modifier ("en_GB.UTF-8" gives "en_GB"); empty for "C" and "POSIX".
std::string localeIdentifier(std::string_view localeName);

} // namespace lumivale
