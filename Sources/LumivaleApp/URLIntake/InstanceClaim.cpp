#include "LumivaleApp/URLIntake/InstanceClaim.h"

#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "LumivaleApp/URLIntake/ParentChain.h"
#include "Platform/DistributedNotifications/ChannelError.h"
#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/DatagramPoster.h"
#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"

#include <unistd.h>

namespace lumivale::app {

namespace {

using notifications::PostOutcome;

PostOutcome postToRunningInstance(const std::optional<ForwardedURL>& url, notifications::DatagramPoster& poster) {
    if (url) return poster.post(encodeForwardedURL(*url));
    return poster.post(notifications::Notification{activateNotificationName(), std::nullopt, std::nullopt});
}

std::string cannotRun(const std::string& reason) {
    return "Lumivale cannot tell whether another instance runs, so it does not start: " + reason;
}

} // namespace

InstanceClaim InstanceClaim::claim(const LaunchArguments& arguments, const std::optional<std::filesystem::path>& folder,
                                   pid_t self, const std::filesystem::path& procRoot) {
    // Recorded first, while the launchers that started this process still run.
    std::optional<ForwardedURL> url;
    if (arguments.url)
        url =
            ForwardedURL{*arguments.url, recordChain(self, ForwardedURL::maxChain, process::ProcFSInspector(procRoot))};
    if (!folder) return {Outcome::application, nullptr, "This session has no runtime folder (XDG_RUNTIME_DIR)", url};
    // Without a channel folder closed to others this start cannot tell whether an instance runs:
    // rather than becoming one more application beside it, it says so and ends.
    if (notifications::closeFolderToOthers(*folder, ::geteuid()) == notifications::FolderPrivacy::notClosable)
        return {Outcome::failed, nullptr, cannotRun(notifications::notPrivateProblem(*folder)), std::nullopt};
    notifications::DatagramPoster poster(*folder);
    switch (postToRunningInstance(url, poster)) {
    case PostOutcome::delivered:
        return {Outcome::forwarded, nullptr, {}, std::nullopt};
    case PostOutcome::dropped:
        return {Outcome::failed, nullptr, "The running application did not take the request", std::nullopt};
    case PostOutcome::noReceiver:
        break;
    }
    try {
        return {Outcome::application, std::make_unique<notifications::DatagramNotificationCenter>(*folder), {}, url};
    } catch (const notifications::ChannelError& error) {
        // Another start may have won the race since the first post.
        if (postToRunningInstance(url, poster) == PostOutcome::delivered)
            return {Outcome::forwarded, nullptr, {}, std::nullopt};
        return {Outcome::failed, nullptr, cannotRun(error.what()), std::nullopt};
    }
}

} // namespace lumivale::app
