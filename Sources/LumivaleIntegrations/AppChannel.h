// The posting side of the channel from the command-line tool to the running application: agent
// events, notices that the hook integrations changed, and lumivale:// command URLs. Posting is
// fire-and-forget and never blocks; the outcome only says whether a receiver took the datagram.
#pragma once

#include "LumivaleCore/AgentEvent.h"
#include "Platform/DistributedNotifications/NotificationPoster.h"
#include "Platform/FileSystem/UserFolders.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::AppChannel {

// The bundle identifier followed by ".integrationsChanged" and ".command".
std::string integrationsChangedName();
std::string commandName();

notifications::PostOutcome post(const AgentEvent& event, notifications::NotificationPoster& poster);
notifications::PostOutcome postCommand(std::string_view url, notifications::NotificationPoster& poster);
notifications::PostOutcome postIntegrationsChanged(notifications::NotificationPoster& poster);

// runtime folder/<bundle id>; absent when this session has no runtime folder.
std::optional<std::filesystem::path> channelFolder(const UserFolders& folders);
// The poster into the user's channel folder.
std::unique_ptr<notifications::NotificationPoster> poster(const UserFolders& folders);

} // namespace lumivale::AppChannel
