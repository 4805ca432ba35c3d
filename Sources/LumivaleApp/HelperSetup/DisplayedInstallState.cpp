/*
 * Chooses between a preview state, named by a string in the user defaults, and the real state
 * built from the helper's reachability and this build's version.
 */
#include "LumivaleApp/HelperSetup/DisplayedInstallState.h"

#include "LumivaleCore/Version.h"
#include "Platform/UserDefaults/UserDefaults.h"

namespace lumivale::app {

HelperInstallState displayedInstallState(const HelperReachability& helper, const defaults::UserDefaults* defaults) {
    if (defaults) {
        // A value that isn't a string, or another text such as "Missing", falls through to the
        // real state.
        if (const auto preview = defaults->object(previewHelperStateKey); preview && preview->is_string()) {
            const auto& text = preview->get_ref<const std::string&>();
            if (text == "missing") return HelperInstallState::NotInstalled{};
            if (text == "update") return HelperInstallState::UpdateAvailable{"0.0.9"};
        }
    }
    return HelperInstallState(helper, std::string(LumivaleCore::version));
}

} // namespace lumivale::app
