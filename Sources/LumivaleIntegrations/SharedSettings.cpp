#include "LumivaleIntegrations/SharedSettings.h"

#include "LumivaleCore/SettingsCoding.h"
#include "LumivaleIntegrations/AppDefaults.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/UserDefaults/DataValue.h"

namespace lumivale::SharedSettings {

const std::string& domain() { return LumivaleBuildConfig::bundleID(); }

std::shared_ptr<defaults::UserDefaults> defaults(std::optional<std::string_view> mainBundleID,
                                                 std::shared_ptr<defaults::UserDefaults> standard,
                                                 const defaults::DefaultsFolder& folder) {
    return AppDefaults::forDomain(domain(), mainBundleID, std::move(standard), folder);
}

Settings load(const defaults::UserDefaults* defaults) {
    if (defaults == nullptr) return Settings().validated();
    const auto stored = defaults->object(key);
    if (!stored) return Settings().validated();
    const auto bytes = defaults::asData(*stored);
    if (!bytes) return Settings().validated();
    try {
        return settingsFromJSON(json::parse(*bytes)).validated();
    } catch (const json::DecodingError&) {
        return Settings().validated();
    }
}

} // namespace lumivale::SharedSettings
