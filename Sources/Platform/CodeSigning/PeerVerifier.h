// Decides whether a connected peer satisfies a code-signing requirement. One implementation per
// way of establishing identity (ExecutableIdentityVerifier, TrustedOwnerVerifier) and a test
// double (StaticPeerVerifier).
#pragma once

#include "Platform/CodeSigning/CodeRequirement.h"
#include "Platform/CodeSigning/PeerCredentials.h"

#include <optional>
#include <string>

namespace lumivale::codesign {

class PeerVerifier {
public:
    virtual ~PeerVerifier() = default;
    // Absent when the peer satisfies the requirement, otherwise why it does not (for the log).
    virtual std::optional<std::string> rejection(const PeerCredentials& peer,
                                                 const CodeRequirement& requirement) const = 0;
};

} // namespace lumivale::codesign
