// The application's access to user-facing text, in the language the user's environment asks for
// (read at every call, so a changed environment shows on the next text). Each function is
// Localizer::current() followed by the Localizer member of the same name; code that must pin a
// language (tests, a preview) builds its own Localizer.
#pragma once

#include "LumivaleController/L10n/Localizer.h"

namespace lumivale::L10n {

// The application language ("en", "cs") and the locale identifier formats follow ("cs_CZ", "en_GB").
std::string languageCode();
std::string locale();

std::string tr(std::string_view key);

// The text of a key filled as a printf-style format with integers and texts.
template <class... Args> std::string format(std::string_view key, const Args&... args) {
    return Localizer::current().format(key, args...);
}
template <class First, class... Rest> std::string tr(std::string_view key, const First& first, const Rest&... rest) {
    return Localizer::current().format(key, first, rest...);
}

std::string endReason(const SessionEndReason& reason);
std::string warning(const SessionWarning& warning);
std::string mode(SessionModeKind kind);
std::string thermal(ThermalLevel level);
std::string helperError(std::string_view key);
std::string helperAction(const HelperStatus::LastAction& action);
std::string duration(double seconds);
std::string countdown(double seconds);
std::string date(Date date);
std::string dateTime(Date date);

} // namespace lumivale::L10n
