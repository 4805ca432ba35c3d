#include "LumivaleApp/URLIntake/ForwardedURL.h"

#include "LumivaleIntegrations/AppChannelListener.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

#include <limits>

namespace lumivale::app {

std::string openURLNotificationName() { return LumivaleBuildConfig::bundleID() + ".openURL"; }

std::string activateNotificationName() { return LumivaleBuildConfig::bundleID() + ".activate"; }

notifications::Notification encodeForwardedURL(const ForwardedURL& forwarded) {
    json::Value parents = json::Value::array();
    for (const auto pid : forwarded.parents) parents.push_back(static_cast<std::int64_t>(pid));
    return {openURLNotificationName(), json::Value{{"url", forwarded.url}, {"parents", std::move(parents)}}};
}

std::optional<ForwardedURL> decodeForwardedURL(const notifications::Notification& notification) {
    if (notification.name != openURLNotificationName() || !notification.userInfo) return std::nullopt;
    const auto& info = *notification.userInfo;
    const auto url = info.find("url");
    const auto parents = info.find("parents");
    if (url == info.end() || !url->is_string() || parents == info.end() || !parents->is_array()) return std::nullopt;
    ForwardedURL forwarded{url->get<std::string>(), {}};
    if (!AppChannelListener::isAcceptableCommandURL(forwarded.url)) return std::nullopt;
    if (parents->size() > ForwardedURL::maxParents) return std::nullopt;
    for (const auto& pid : *parents) {
        if (!pid.is_number_integer()) return std::nullopt;
        const auto value = pid.get<std::int64_t>();
        if (value < 1 || value > std::numeric_limits<pid_t>::max()) return std::nullopt;
        forwarded.parents.push_back(static_cast<pid_t>(value));
    }
    return forwarded;
}

} // namespace lumivale::app
