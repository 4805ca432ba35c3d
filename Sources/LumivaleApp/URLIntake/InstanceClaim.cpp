#include "LumivaleApp/URLIntake/InstanceClaim.h"

#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "LumivaleApp/URLIntake/ParentChain.h"
#include "Platform/DistributedNotifications/ChannelError.h"
#include "Platform/DistributedNotifications/DatagramPoster.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"

namespace lumivale::app {

namespace {

using notifications::PostOutcome;

PostOutcome postToRunningInstance(const LaunchArguments& arguments, notifications::DatagramPoster& poster, pid_t self,
                                  const std::filesystem::path& procRoot) {
    if (arguments.url)
        return poster.post(encodeForwardedURL(
            {*arguments.url, parentChain(self, ForwardedURL::maxParents, process::ProcFSInspector(procRoot))}));
    return poster.post(notifications::Notification{activateNotificationName(), std::nullopt});
}

} // namespace

InstanceClaim InstanceClaim::claim(const LaunchArguments& arguments, const std::optional<std::filesystem::path>& folder,
                                   pid_t self, const std::filesystem::path& procRoot) {
    if (!folder) return {Outcome::application, nullptr, "This session has no runtime folder (XDG_RUNTIME_DIR)"};
    notifications::DatagramPoster poster(*folder);
    switch (postToRunningInstance(arguments, poster, self, procRoot)) {
    case PostOutcome::delivered:
        return {Outcome::forwarded, nullptr, {}};
    case PostOutcome::dropped:
        return {Outcome::failed, nullptr, "The running application did not take the request"};
    case PostOutcome::noReceiver:
        break;
    }
    try {
        return {Outcome::application, std::make_unique<notifications::DatagramNotificationCenter>(*folder), {}};
    } catch (const notifications::ChannelError& error) {
        // Another start may have won the race since the first post.
        if (postToRunningInstance(arguments, poster, self, procRoot) == PostOutcome::delivered)
            return {Outcome::forwarded, nullptr, {}};
        return {Outcome::application, nullptr, error.what()};
    }
}

} // namespace lumivale::app
