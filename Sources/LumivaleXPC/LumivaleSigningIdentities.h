// The signing identities of an installed product: the application, the command-line tool and the
// helper, each at the path the build installs it to, owned by root, under the configured team.
// The helper checks its clients against this table.
#pragma once

#include "Platform/CodeSigning/SigningIdentities.h"

namespace lumivale::LumivaleSigningIdentities {

codesign::SigningIdentities installed();

} // namespace lumivale::LumivaleSigningIdentities
