#include "LumivaleController/L10n/L10n.h"

namespace lumivale::L10n {

std::string languageCode() { return Localizer::current().languageCode(); }
std::string locale() { return Localizer::current().localeIdentifier(); }
std::string tr(std::string_view key) { return Localizer::current().tr(key); }
std::string endReason(const SessionEndReason& reason) { return Localizer::current().endReason(reason); }
std::string warning(const SessionWarning& warning) { return Localizer::current().warning(warning); }
std::string mode(SessionModeKind kind) { return Localizer::current().mode(kind); }
std::string thermal(ThermalLevel level) { return Localizer::current().thermal(level); }
std::string helperError(std::string_view key) { return Localizer::current().helperError(key); }
std::string helperAction(const HelperStatus::LastAction& action) { return Localizer::current().helperAction(action); }
std::string duration(double seconds) { return Localizer::current().duration(seconds); }
std::string countdown(double seconds) { return Localizer::countdown(seconds); }
std::string date(Date date) { return Localizer::current().date(date); }
std::string dateTime(Date date) { return Localizer::current().dateTime(date); }

} // namespace lumivale::L10n
