/*
 * Builds the error's text once, at construction, so that what() can return a pointer into it
 * without allocating.
 */
#include "LumivaleHelperKit/PowerControlError.h"

#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <string_view>

namespace lumivale {

namespace {

constexpr std::array<std::string_view, 3> caseNames{"failed", "unavailable", "notPrivileged"};
// The kind's numeric value indexes the names, so their order must follow the enum, with
// notPrivileged last.
static_assert(caseNames.size() == static_cast<std::size_t>(PowerControlError::Kind::notPrivileged) + 1 &&
              distinctCaseTexts(caseNames));

} // namespace

PowerControlError::PowerControlError(Kind kind, std::string message)
    : kind_(kind), message_(std::move(message)), text_(caseNames[static_cast<std::size_t>(kind)]) {
    if (kind_ != Kind::notPrivileged) text_ += "(\"" + message_ + "\")";
}

} // namespace lumivale
