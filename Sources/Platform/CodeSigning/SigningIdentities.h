// What "signed" means on this system: each signing identifier belongs to one installed
// executable, and the team's anchor is an executable file owned by the trusted owner (root when
// installed; the user itself when the helper runs against a simulated machine) that neither its
// group nor others may write.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace lumivale::codesign {

struct SigningIdentities {
    // Signing identifier -> the installed executable that carries it.
    std::map<std::string, std::filesystem::path, std::less<>> executables;
    uid_t trustedOwner = 0;
};

} // namespace lumivale::codesign
