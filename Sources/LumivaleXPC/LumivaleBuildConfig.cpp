#include "LumivaleXPC/LumivaleBuildConfig.h"

#include "CLumivaleConfig/LumivaleConfig.h"

namespace lumivale::LumivaleBuildConfig {

const std::string& bundleID() {
    static const std::string value = lumivale_config_bundle_id();
    return value;
}

const std::string& teamID() {
    static const std::string value = lumivale_config_team_id();
    return value;
}

const std::string& appName() {
    static const std::string value = lumivale_config_app_name();
    return value;
}

const std::string& supportFolderName() {
    static const std::string value = appName();
    return value;
}

std::filesystem::path supportDirectory(const UserFolders& folders) { return folders.dataHome / supportFolderName(); }

} // namespace lumivale::LumivaleBuildConfig
