// The five things the user, or the application on its own, can ask of the helper's installation.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lumivale {

enum class HelperSetupAction { install, update, repair, uninstall, replaceLegacy };

inline constexpr std::array allHelperSetupActions{HelperSetupAction::install, HelperSetupAction::update,
                                                  HelperSetupAction::repair, HelperSetupAction::uninstall,
                                                  HelperSetupAction::replaceLegacy};

std::string_view rawValue(HelperSetupAction action);
std::optional<HelperSetupAction> helperSetupAction(std::string_view rawValue);

} // namespace lumivale
