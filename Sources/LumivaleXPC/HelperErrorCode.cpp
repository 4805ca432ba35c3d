/*
 * Gives error codes their names from a table and turns raw integers back into codes by searching
 * the list of known codes.
 */
#include "LumivaleXPC/HelperErrorCode.h"

#include "Platform/JSONCoding/StringEnum.h"

namespace lumivale {

namespace {

constexpr std::array<EnumText<HelperErrorCode>, 11> caseNames = {{
    {HelperErrorCode::notPrivileged, "notPrivileged"},
    {HelperErrorCode::verifyFailed, "verifyFailed"},
    {HelperErrorCode::leaseUnknown, "leaseUnknown"},
    {HelperErrorCode::invalidArgument, "invalidArgument"},
    {HelperErrorCode::versionMismatch, "versionMismatch"},
    {HelperErrorCode::connectionFailed, "connectionFailed"},
    {HelperErrorCode::timeout, "timeout"},
    {HelperErrorCode::emergencyFloor, "emergencyFloor"},
    {HelperErrorCode::tooManyClients, "tooManyClients"},
    {HelperErrorCode::internalError, "internalError"},
    {HelperErrorCode::clientRefused, "clientRefused"},
}};
// A code added after clientRefused must move this upper bound as well as grow the table.
static_assert(namesEveryCase(caseNames, HelperErrorCode::notPrivileged, HelperErrorCode::clientRefused));

} // namespace

std::optional<HelperErrorCode> helperErrorCode(std::int64_t rawValue) {
    // Searching, unlike a plain cast, cannot produce an enum value without a name: 0 and 12 match
    // nothing. The lumivale:: qualifier is needed because the parameter hides the function of the
    // same name.
    for (const auto code : allHelperErrorCodes)
        if (lumivale::rawValue(code) == rawValue) return code;
    return std::nullopt;
}

std::string_view caseName(HelperErrorCode code) { return enumText(caseNames, code); }

} // namespace lumivale
