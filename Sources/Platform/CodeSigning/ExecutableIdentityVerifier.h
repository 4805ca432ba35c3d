// Evaluates a requirement against the executable a peer process runs (/proc/<pid>/exe):
// - identifier "X": the executable is the very file (device and inode) installed for X, or the
//   file an upgrade replaced there while the process ran (named as the installed path, deleted,
//   no link left, the anchor's owner and mode, run by a process of the installation's mount
//   namespace that started before the file was replaced);
// - anchor apple generic, and the Developer ID certificate markers: the executable is a regular
//   file owned by the trusted owner and writable by neither group nor others;
// - certificate leaf[subject.OU] = "T": the anchor holds (an executable here carries no team of
//   its own, so the anchor stands for it);
// - any other certificate field: absent.
// The helper uses it on every client; the peer's /proc entry must be readable, which it is to root.
#pragma once

#include "Platform/CodeSigning/PeerVerifier.h"
#include "Platform/CodeSigning/SigningIdentities.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>

namespace lumivale::codesign {

class ExecutableIdentityVerifier final : public PeerVerifier {
public:
    // Where the verifier learns about processes.
    struct Host {
        // Where process entries are read (a fixture tree in tests).
        std::filesystem::path procRoot = "/proc";
        // The process whose mount namespace the installed paths belong to. PID 1's is the host's;
        // the helper's own is a private copy under its unit.
        pid_t installationProcess = 1;
        // When the machine booted, on the wall clock; null: from the system's clocks at each check.
        std::function<timespec()> bootedAt = nullptr;
    };

    // With the default Host: the running system.
    explicit ExecutableIdentityVerifier(SigningIdentities identities);
    ExecutableIdentityVerifier(SigningIdentities identities, Host host);

    std::optional<std::string> rejection(const PeerCredentials& peer,
                                         const CodeRequirement& requirement) const override;

private:
    SigningIdentities identities_;
    Host host_;
    process::ProcFSInspector processes_;
};

} // namespace lumivale::codesign
