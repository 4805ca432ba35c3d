// Where the session channel lives: a private folder of the user's runtime folder, named after the
// bundle identifier, holding the receiver's socket. Without a runtime folder there is no channel;
// there is deliberately no fallback to a folder that other users can reach.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::notifications {

// $XDG_RUNTIME_DIR as this process sees it; absent when unset or empty.
std::optional<std::string> runtimeDirectoryFromEnvironment();

// runtimeDirectory/bundleID; absent when the runtime folder is missing or not absolute, or when the
// bundle identifier is not a plain file name.
std::optional<std::filesystem::path> channelFolder(const std::optional<std::string>& runtimeDirectory,
                                                   std::string_view bundleID);

std::filesystem::path channelSocketPath(const std::filesystem::path& folder);

// A real directory (not a symbolic link) owned by `owner` with no access for group or others.
bool isPrivateFolder(const std::filesystem::path& folder, uid_t owner);

// Creates the folder with mode 0700 when it is missing (its parent must exist) and checks that it is
// private to `owner`; throws ChannelError otherwise.
void preparePrivateFolder(const std::filesystem::path& folder, uid_t owner);

} // namespace lumivale::notifications
