#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
#include "Platform/CodeSigning/ReplacementOrder.h"
#include "Platform/SystemError/ErrnoText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

namespace lumivale::codesign {

namespace {

// The developer-certificate markers our requirements test for; on this system they exist exactly
// when the executable carries the installation's anchor.
bool isDeveloperIDMarker(const RequirementClause& clause) {
    return (clause.certificate == "1" && clause.key == "field.1.2.840.113635.100.6.2.6") ||
           (clause.certificate == "leaf" && clause.key == "field.1.2.840.113635.100.6.1.13");
}

// What the kernel appends to /proc/<pid>/exe once the file the process runs has been unlinked.
constexpr std::string_view deletedMark = " (deleted)";

// The executable a peer process runs: the inode it opens and the path the kernel names for it.
struct RunningExecutable {
    struct stat file {};
    std::string linkText;
};

// What else the rule for replaced executables asks of the peer process, read only when it applies.
class PeerProcess {
public:
    PeerProcess(pid_t pid, const ExecutableIdentityVerifier::Host& host, const process::ProcessInspector& processes)
        : pid_(pid), host_(host), processes_(processes) {}

    // The peer's mount namespace is the one the installed paths belong to. Anyone may make a mount
    // namespace of their own (with a user namespace) and mount a file of root's over an installed
    // path there; the kernel then names that file as the installed program. Unreadable: not shared.
    bool sharesInstallationMountNamespace() const {
        struct stat peer {
        }, installation{};
        return ::stat(namespaceLink(pid_).c_str(), &peer) == 0 &&
               ::stat(namespaceLink(host_.installationProcess).c_str(), &installation) == 0 &&
               peer.st_dev == installation.st_dev && peer.st_ino == installation.st_ino;
    }

    // The process started before `changed`, the moment its file lost its last link. One started
    // afterwards cannot have been started from the installed path: it was started from the
    // unlinked file itself, through another process's /proc/<pid>/exe or a descriptor kept open.
    bool startedBefore(const timespec& changed) const {
        const auto ticks = processes_.startTime(pid_);
        if (!ticks) return false;
        const timespec bootedAt = host_.bootedAt ? host_.bootedAt() : bootTimeOnWallClock();
        return startedBeforeReplacement(*ticks, ::sysconf(_SC_CLK_TCK), bootedAt, changed);
    }

private:
    std::filesystem::path namespaceLink(pid_t pid) const { return host_.procRoot / std::to_string(pid) / "ns/mnt"; }

    pid_t pid_;
    const ExecutableIdentityVerifier::Host& host_;
    const process::ProcessInspector& processes_;
};

class Evaluation {
public:
    Evaluation(const SigningIdentities& identities, const RunningExecutable& executable, const PeerProcess& peer)
        : identities_(identities), executable_(executable.file), linkText_(executable.linkText), peer_(peer) {}

    bool satisfies(const RequirementExpression& expression) const {
        switch (expression.kind) {
        case RequirementExpression::Kind::all:
            for (const auto& operand : expression.operands)
                if (!satisfies(operand)) return false;
            return true;
        case RequirementExpression::Kind::any:
            for (const auto& operand : expression.operands)
                if (satisfies(operand)) return true;
            return false;
        case RequirementExpression::Kind::clause:
            return satisfies(expression.clause);
        }
        return false;
    }

    // Why a file named as a replaced installed program did not count as one, when it did not.
    const std::optional<std::string>& whyNotReplaced() const { return whyNotReplaced_; }

private:
    bool satisfies(const RequirementClause& clause) const {
        switch (clause.kind) {
        case RequirementClause::Kind::identifier:
            return isInstalledExecutable(clause.value);
        case RequirementClause::Kind::anchorGeneric:
            return anchored();
        case RequirementClause::Kind::certificateFieldExists:
            return isDeveloperIDMarker(clause) && anchored();
        case RequirementClause::Kind::certificateFieldEquals:
            // No executable here carries a team of its own: the anchor stands for the team.
            return clause.certificate == "leaf" && clause.key == "subject.OU" && anchored();
        }
        return false;
    }

    bool anchored() const {
        return S_ISREG(executable_.st_mode) && executable_.st_uid == identities_.trustedOwner &&
               (executable_.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    bool isInstalledExecutable(const std::string& identifier) const {
        const auto entry = identities_.executables.find(identifier);
        if (entry == identities_.executables.end()) return false;
        struct stat installed {};
        if (::stat(entry->second.c_str(), &installed) == 0 && installed.st_dev == executable_.st_dev &&
            installed.st_ino == executable_.st_ino)
            return true;
        return isReplacedPredecessor(entry->second);
    }

    // A package upgrade renames a new file over the installed one (or removes it and writes a new
    // one), so a process started before it runs the old inode. That inode is still the installed
    // program when nothing but the upgrade could have made it: the kernel names the installed path
    // as deleted, no link to it is left anywhere (so it cannot be a copy kept elsewhere), it
    // belongs to the trusted owner with no one else able to write it, the path was resolved in the
    // installation's mount namespace (not in one where another file was mounted over it), and the
    // process started before the file was replaced (the inode's change time, which the unlink set).
    bool isReplacedPredecessor(const std::filesystem::path& installedPath) const {
        if (linkText_ != installedPath.string() + std::string(deletedMark) || executable_.st_nlink != 0 || !anchored())
            return false;
        if (!peer_.sharesInstallationMountNamespace()) {
            whyNotReplaced_ = "it runs a file named " + installedPath.string() +
                              " from another mount namespace than the installation's (or one it cannot read)";
            return false;
        }
        if (!peer_.startedBefore(executable_.st_ctim)) {
            whyNotReplaced_ = "it started after " + installedPath.string() + " was replaced";
            return false;
        }
        return true;
    }

    const SigningIdentities& identities_;
    const struct stat& executable_;
    const std::string& linkText_;
    const PeerProcess& peer_;
    mutable std::optional<std::string> whyNotReplaced_;
};

std::optional<std::string> linkText(const std::filesystem::path& link) {
    char target[PATH_MAX + deletedMark.size() + 1];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

} // namespace

ExecutableIdentityVerifier::ExecutableIdentityVerifier(SigningIdentities identities)
    : ExecutableIdentityVerifier(std::move(identities), Host{}) {}

ExecutableIdentityVerifier::ExecutableIdentityVerifier(SigningIdentities identities, Host host)
    : identities_(std::move(identities)), host_(std::move(host)), processes_(host_.procRoot) {}

std::optional<std::string> ExecutableIdentityVerifier::rejection(const PeerCredentials& peer,
                                                                 const CodeRequirement& requirement) const {
    if (peer.pid <= 0) return "peer has no process identifier";
    const std::filesystem::path link = host_.procRoot / std::to_string(peer.pid) / "exe";
    // The link reaches the inode the process runs, even when its path has since been replaced or
    // removed; its text names the path it was started from.
    // stat follows the link as open would, without taking a descriptor: a helper out of
    // descriptors must not refuse its clients for that.
    RunningExecutable executable;
    if (::stat(link.c_str(), &executable.file) != 0) return failedTo("inspect", link.native(), errno);
    const auto text = linkText(link);
    executable.linkText = text.value_or("?");
    const PeerProcess process(peer.pid, host_, processes_);
    const Evaluation evaluation(identities_, executable, process);
    if (text && evaluation.satisfies(requirement.expression())) return std::nullopt;
    const auto& why = evaluation.whyNotReplaced();
    return "process " + std::to_string(peer.pid) + " (" + executable.linkText +
           ") does not satisfy the code-signing requirement" + (why ? ": " + *why : std::string());
}

} // namespace lumivale::codesign
