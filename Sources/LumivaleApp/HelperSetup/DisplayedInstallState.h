// The helper's installation state as every helper view shows it: what the controller knows of the
// helper, unless the "LumivalePreviewHelperState" default asks to preview a missing helper
// ("missing") or an available update from 0.0.9 ("update"). Only the views follow the preview; the
// controller, the setup model and the launch logic keep the real state. Read afresh on every use.
#pragma once

#include "LumivaleAppKit/HelperInstallation/HelperInstallState.h"

#include <string_view>

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale::app {

inline constexpr std::string_view previewHelperStateKey = "LumivalePreviewHelperState";

// `defaults` may be null (no preview).
HelperInstallState displayedInstallState(const HelperReachability& helper, const defaults::UserDefaults* defaults);

} // namespace lumivale::app
