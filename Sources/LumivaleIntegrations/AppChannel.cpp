#include "LumivaleIntegrations/AppChannel.h"

#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/DatagramPoster.h"
#include "Platform/DistributedNotifications/Notification.h"

namespace lumivale::AppChannel {

using notifications::Notification;
using notifications::PostOutcome;

std::string integrationsChangedName() { return LumivaleBuildConfig::bundleID() + ".integrationsChanged"; }
std::string commandName() { return LumivaleBuildConfig::bundleID() + ".command"; }

PostOutcome post(const AgentEvent& event, notifications::NotificationPoster& poster) {
    json::Value userInfo = json::Value::object();
    for (const auto& [key, value] : event.userInfo()) userInfo[key] = value;
    return poster.post(Notification{AgentEvent::notificationName(), std::move(userInfo)});
}

PostOutcome postCommand(std::string_view url, notifications::NotificationPoster& poster) {
    return poster.post(Notification{commandName(), json::Value{{"url", std::string(url)}}});
}

PostOutcome postIntegrationsChanged(notifications::NotificationPoster& poster) {
    return poster.post(Notification{integrationsChangedName(), std::nullopt});
}

std::optional<std::filesystem::path> channelFolder(const UserFolders& folders) {
    return notifications::channelFolder(folders.runtimeDirectory, LumivaleBuildConfig::bundleID());
}

std::unique_ptr<notifications::NotificationPoster> poster(const UserFolders& folders) {
    return std::make_unique<notifications::DatagramPoster>(channelFolder(folders));
}

} // namespace lumivale::AppChannel
