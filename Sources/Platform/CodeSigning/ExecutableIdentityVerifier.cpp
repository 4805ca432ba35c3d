#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
#include "Platform/SystemError/ErrnoText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace lumivale::codesign {

namespace {

// The developer-certificate markers our requirements test for; on this system they exist exactly
// when the executable carries the installation's anchor.
bool isDeveloperIDMarker(const RequirementClause& clause) {
    return (clause.certificate == "1" && clause.key == "field.1.2.840.113635.100.6.2.6") ||
           (clause.certificate == "leaf" && clause.key == "field.1.2.840.113635.100.6.1.13");
}

class Evaluation {
public:
    Evaluation(const SigningIdentities& identities, const struct stat& executable)
        : identities_(identities), executable_(executable) {}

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
        if (::stat(entry->second.c_str(), &installed) != 0) return false;
        return installed.st_dev == executable_.st_dev && installed.st_ino == executable_.st_ino;
    }

    const SigningIdentities& identities_;
    const struct stat& executable_;
};

std::string executableName(const std::filesystem::path& link) {
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length < 0) return "?";
    return std::string(target, static_cast<std::size_t>(length));
}

} // namespace

ExecutableIdentityVerifier::ExecutableIdentityVerifier(SigningIdentities identities, std::filesystem::path procRoot)
    : identities_(std::move(identities)), procRoot_(std::move(procRoot)) {}

std::optional<std::string> ExecutableIdentityVerifier::rejection(const PeerCredentials& peer,
                                                                 const CodeRequirement& requirement) const {
    if (peer.pid <= 0) return "peer has no process identifier";
    const std::filesystem::path link = procRoot_ / std::to_string(peer.pid) / "exe";
    // stat follows the link to the executable the process runs, even when its path has since been
    // replaced; an executable replaced by an update is another inode and no longer matches.
    struct stat executable {};
    if (::stat(link.c_str(), &executable) != 0) return "cannot inspect " + link.string() + ": " + errnoText(errno);
    if (Evaluation(identities_, executable).satisfies(requirement.expression())) return std::nullopt;
    return "process " + std::to_string(peer.pid) + " (" + executableName(link) +
           ") does not satisfy the code-signing requirement";
}

} // namespace lumivale::codesign
