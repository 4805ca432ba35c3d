// Evaluates a requirement against the executable a peer process runs (/proc/<pid>/exe):
// - identifier "X": the executable is the very file (device and inode) installed for X, or the
//   file an upgrade replaced there while the process ran (named as the installed path, deleted,
//   no link left, the anchor's owner and mode);
// - anchor apple generic, and the Developer ID certificate markers: the executable is a regular
//   file owned by the trusted owner and writable by neither group nor others;
// - certificate leaf[subject.OU] = "T": the anchor holds (an executable here carries no team of
//   its own, so the anchor stands for it);
// - any other certificate field: absent.
// The helper uses it on every client; the peer's /proc entry must be readable, which it is to root.
#pragma once

#include "Platform/CodeSigning/PeerVerifier.h"
#include "Platform/CodeSigning/SigningIdentities.h"

#include <filesystem>

namespace lumivale::codesign {

class ExecutableIdentityVerifier final : public PeerVerifier {
public:
    // `procRoot` is where process entries are read ("/proc"; a fixture tree in tests).
    explicit ExecutableIdentityVerifier(SigningIdentities identities, std::filesystem::path procRoot = "/proc");

    std::optional<std::string> rejection(const PeerCredentials& peer,
                                         const CodeRequirement& requirement) const override;

private:
    SigningIdentities identities_;
    std::filesystem::path procRoot_;
};

} // namespace lumivale::codesign
