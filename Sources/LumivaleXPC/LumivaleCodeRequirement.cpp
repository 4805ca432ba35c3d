#include "LumivaleXPC/LumivaleCodeRequirement.h"

#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"

#include <algorithm>

namespace lumivale::LumivaleCodeRequirement {

namespace {

std::string identifierClause(std::string_view identifier) { return "identifier \"" + std::string(identifier) + "\""; }

} // namespace

const std::string& teamID() {
    static const std::string value = LumivaleBuildConfig::teamID();
    return value;
}

std::string developerIDAnchor(std::string_view teamID) {
    // The two object identifiers mark the Developer ID intermediate and the Developer ID
    // Application leaf certificate.
    return "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
           "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"" +
           std::string(teamID) + "\"";
}

std::string helperRequirement(bool dev, std::string_view teamID) {
    const std::string identifier = identifierClause(LumivaleXPCConstants::helperLabel());
    if (dev) return identifier;
    return developerIDAnchor(teamID) + " and " + identifier;
}

std::string clientRequirement(bool dev, std::string_view teamID) {
    const std::string identifier = "(" + identifierClause(LumivaleXPCConstants::appBundleID()) + " or " +
                                   identifierClause(LumivaleXPCConstants::cliIdentifier()) + ")";
    if (dev) return identifier;
    return developerIDAnchor(teamID) + " and " + identifier;
}

std::optional<std::string> releaseConfigurationProblem(bool dev, std::string_view teamID) {
    if (dev) return std::nullopt;
    if (teamID == teamIDPlaceholder) return "Release build still uses TEAMID_PLACEHOLDER as Team ID";
    // Any byte outside 0-9 and A-Z fails, so a non-ASCII character can never pass as one character.
    const bool wellFormed = teamID.size() == 10 && std::all_of(teamID.begin(), teamID.end(), [](char c) {
                                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
                            });
    if (wellFormed) return std::nullopt;
    return "Invalid Team ID \"" + std::string(teamID) + "\"";
}

} // namespace lumivale::LumivaleCodeRequirement
