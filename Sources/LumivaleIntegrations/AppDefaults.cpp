#include "LumivaleIntegrations/AppDefaults.h"

#include "LumivaleXPC/LumivaleBuildConfig.h"

namespace lumivale::AppDefaults {

defaults::DefaultsFolder folder(const UserFolders& folders) {
    return defaults::DefaultsFolder::forProduct(folders, LumivaleBuildConfig::bundleID());
}

std::shared_ptr<defaults::UserDefaults> standard(const defaults::DefaultsFolder& folder) {
    return folder.suite(LumivaleBuildConfig::bundleID());
}

std::shared_ptr<defaults::UserDefaults> forDomain(std::string_view domain, std::optional<std::string_view> mainBundleID,
                                                  std::shared_ptr<defaults::UserDefaults> standard,
                                                  const defaults::DefaultsFolder& folder) {
    if (mainBundleID && *mainBundleID == domain) return standard;
    return folder.suite(domain);
}

} // namespace lumivale::AppDefaults
