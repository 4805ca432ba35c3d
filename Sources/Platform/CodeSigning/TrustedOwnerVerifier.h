// The client's check of the helper: the peer process runs as the trusted owner (root when
// installed). An unprivileged client cannot inspect a root process's executable, and only root can
// listen in the root-owned service folder, so a root peer there is the helper. The requirement
// text is still parsed where it is set, so a malformed one fails the connection.
#pragma once

#include "Platform/CodeSigning/PeerVerifier.h"

#include <sys/types.h>

namespace lumivale::codesign {

class TrustedOwnerVerifier final : public PeerVerifier {
public:
    explicit TrustedOwnerVerifier(uid_t trustedOwner = 0) : trustedOwner_(trustedOwner) {}

    std::optional<std::string> rejection(const PeerCredentials& peer,
                                         const CodeRequirement& requirement) const override;

private:
    uid_t trustedOwner_;
};

} // namespace lumivale::codesign
