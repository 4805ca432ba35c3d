// Test double: accepts every peer, or rejects every peer with a fixed reason.
#pragma once

#include "Platform/CodeSigning/PeerVerifier.h"

#include <optional>
#include <string>

namespace lumivale::codesign {

class StaticPeerVerifier final : public PeerVerifier {
public:
    static StaticPeerVerifier acceptingAll() { return StaticPeerVerifier(std::nullopt); }
    static StaticPeerVerifier rejectingAll(std::string reason) { return StaticPeerVerifier(std::move(reason)); }

    std::optional<std::string> rejection(const PeerCredentials&, const CodeRequirement&) const override {
        return rejection_;
    }

private:
    explicit StaticPeerVerifier(std::optional<std::string> rejection) : rejection_(std::move(rejection)) {}
    std::optional<std::string> rejection_;
};

} // namespace lumivale::codesign
