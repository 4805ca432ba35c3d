#include "LumivaleXPC/LumivaleXPCConstants.h"

#include "LumivaleXPC/LumivaleBuildConfig.h"

namespace lumivale {

namespace LumivaleXPCConstants {

const std::string& helperLabel() {
    static const std::string value = LumivaleBuildConfig::bundleID() + ".helper";
    return value;
}

const std::string& machServiceName() {
    static const std::string value = helperLabel();
    return value;
}

const std::string& appBundleID() {
    static const std::string value = LumivaleBuildConfig::bundleID();
    return value;
}

const std::string& cliIdentifier() {
    static const std::string value = LumivaleBuildConfig::bundleID() + ".cli";
    return value;
}

const std::string& helperUnitName() {
    static const std::string value = helperLabel() + ".service";
    return value;
}

} // namespace LumivaleXPCConstants
} // namespace lumivale
