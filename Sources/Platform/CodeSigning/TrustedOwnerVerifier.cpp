#include "Platform/CodeSigning/TrustedOwnerVerifier.h"

#include <string>

namespace lumivale::codesign {

std::optional<std::string> TrustedOwnerVerifier::rejection(const PeerCredentials& peer, const CodeRequirement&) const {
    if (peer.uid == trustedOwner_) return std::nullopt;
    return "peer process " + std::to_string(peer.pid) + " runs as uid " + std::to_string(peer.uid) + ", expected uid " +
           std::to_string(trustedOwner_);
}

} // namespace lumivale::codesign
