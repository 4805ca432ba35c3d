#include "LumivaleAppKit/HelperInstallation/HelperSetupAction.h"

#include <algorithm>

namespace lumivale {
namespace {

constexpr std::array<std::string_view, allHelperSetupActions.size()> rawValues{"install", "update", "repair",
                                                                               "uninstall", "replaceLegacy"};
static_assert(static_cast<std::size_t>(HelperSetupAction::replaceLegacy) + 1 == rawValues.size(),
              "one raw value per action");

} // namespace

std::string_view rawValue(HelperSetupAction action) { return rawValues.at(static_cast<std::size_t>(action)); }

std::optional<HelperSetupAction> helperSetupAction(std::string_view raw) {
    const auto found = std::find(rawValues.begin(), rawValues.end(), raw);
    if (found == rawValues.end()) return std::nullopt;
    return allHelperSetupActions[static_cast<std::size_t>(found - rawValues.begin())];
}

} // namespace lumivale
