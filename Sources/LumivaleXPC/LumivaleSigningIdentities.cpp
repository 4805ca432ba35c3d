#include "LumivaleXPC/LumivaleSigningIdentities.h"

#include "LumivaleXPC/LumivaleXPCConstants.h"

#if !defined(LUMIVALE_INSTALLED_APP_EXECUTABLE) || !defined(LUMIVALE_INSTALLED_CLI_EXECUTABLE) ||                      \
    !defined(LUMIVALE_INSTALLED_HELPER_EXECUTABLE)
#error "The installed executable paths must be defined by the build"
#endif

namespace lumivale::LumivaleSigningIdentities {

codesign::SigningIdentities installed() {
    codesign::SigningIdentities identities;
    identities.executables.emplace(LumivaleXPCConstants::appBundleID(), LUMIVALE_INSTALLED_APP_EXECUTABLE);
    identities.executables.emplace(LumivaleXPCConstants::cliIdentifier(), LUMIVALE_INSTALLED_CLI_EXECUTABLE);
    identities.executables.emplace(LumivaleXPCConstants::helperLabel(), LUMIVALE_INSTALLED_HELPER_EXECUTABLE);
    identities.trustedOwner = 0;
    return identities;
}

} // namespace lumivale::LumivaleSigningIdentities
