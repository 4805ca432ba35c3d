// The code-signing requirements each end of the helper connection demands of the other, and the
// check that a release build carries a real signing team.
//
// The texts keep the requirement language of the signed-code platform; the Linux evaluator of the
// peer-identity layer (Platform/CodeSigning) maps each signing identifier to an installed
// executable and the Developer ID anchor to "the executable is owned by root and writable by no
// one else".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivale::LumivaleCodeRequirement {

inline constexpr std::string_view teamIDPlaceholder = "TEAMID_PLACEHOLDER";

// The configured signing team (LumivaleBuildConfig::teamID()).
const std::string& teamID();

// The clause that accepts only code signed with a Developer ID Application certificate of `teamID`.
std::string developerIDAnchor(std::string_view teamID);

// What the application demands of the helper: the helper's identifier, under the team's anchor
// unless `dev`.
std::string helperRequirement(bool dev, std::string_view teamID);

// What the helper demands of its clients: the application's or the command-line tool's
// identifier, under the team's anchor unless `dev`.
std::string clientRequirement(bool dev, std::string_view teamID);

// Why a release build must not serve with this team identifier, or nothing when it may.
std::optional<std::string> releaseConfigurationProblem(bool dev, std::string_view teamID);

} // namespace lumivale::LumivaleCodeRequirement
