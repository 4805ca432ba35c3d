#include "LumivaleApp/Views/BuildInfo.h"

#include "LumivaleCore/Version.h"

namespace lumivale::app {

BuildInfo BuildInfo::current() {
    BuildInfo info;
#ifdef LUMIVALE_VERSION
    if (std::string(LUMIVALE_VERSION).size() > 0) info.shortVersion = LUMIVALE_VERSION;
#endif
#ifdef LUMIVALE_BUILD_NUMBER
    if (std::string(LUMIVALE_BUILD_NUMBER).size() > 0) info.buildNumber = LUMIVALE_BUILD_NUMBER;
#endif
    return info;
}

std::string BuildInfo::shortVersionOrDefault() const {
    return shortVersion.value_or(std::string(LumivaleCore::version));
}

std::string BuildInfo::buildNumberOrDefault() const { return buildNumber.value_or("dev"); }

} // namespace lumivale::app
