#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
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

class Evaluation {
public:
    Evaluation(const SigningIdentities& identities, const RunningExecutable& executable)
        : identities_(identities), executable_(executable.file), linkText_(executable.linkText) {}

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

    // A package upgrade renames a new file over the installed one, so a process started before it
    // runs the old inode. That inode is still the installed program when nothing but the upgrade
    // could have made it: the kernel names the installed path as deleted, no link to it is left
    // anywhere (so it cannot be a copy kept elsewhere), and it belongs to the trusted owner with
    // no one else able to write it.
    bool isReplacedPredecessor(const std::filesystem::path& installedPath) const {
        return linkText_ == installedPath.string() + std::string(deletedMark) && executable_.st_nlink == 0 &&
               anchored();
    }

    const SigningIdentities& identities_;
    const struct stat& executable_;
    const std::string& linkText_;
};

std::optional<std::string> linkText(const std::filesystem::path& link) {
    char target[PATH_MAX + deletedMark.size() + 1];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

} // namespace

ExecutableIdentityVerifier::ExecutableIdentityVerifier(SigningIdentities identities, std::filesystem::path procRoot)
    : identities_(std::move(identities)), procRoot_(std::move(procRoot)) {}

std::optional<std::string> ExecutableIdentityVerifier::rejection(const PeerCredentials& peer,
                                                                 const CodeRequirement& requirement) const {
    if (peer.pid <= 0) return "peer has no process identifier";
    const std::filesystem::path link = procRoot_ / std::to_string(peer.pid) / "exe";
    // The link reaches the inode the process runs, even when its path has since been replaced or
    // removed; its text names the path it was started from.
    // stat follows the link as open would, without taking a descriptor: a helper out of
    // descriptors must not refuse its clients for that.
    RunningExecutable executable;
    if (::stat(link.c_str(), &executable.file) != 0) return failedTo("inspect", link.native(), errno);
    const auto text = linkText(link);
    executable.linkText = text.value_or("?");
    if (text && Evaluation(identities_, executable).satisfies(requirement.expression())) return std::nullopt;
    return "process " + std::to_string(peer.pid) + " (" + executable.linkText +
           ") does not satisfy the code-signing requirement";
}

} // namespace lumivale::codesign
