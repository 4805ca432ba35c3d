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

// runtimeDirectory/bundleID; absent when the runtime folder is missing or not absolute, or when the
// bundle identifier is not a plain file name.
std::optional<std::filesystem::path> channelFolder(const std::optional<std::filesystem::path>& runtimeDirectory,
                                                   std::string_view bundleID);

std::filesystem::path channelSocketPath(const std::filesystem::path& folder);

// A real directory (not a symbolic link) owned by `owner` with no access for group or others.
bool isPrivateFolder(const std::filesystem::path& folder, uid_t owner);

enum class FolderPrivacy {
    closed,     // private to the owner, now
    missing,    // nothing there
    notClosable // a symbolic link, not a folder, another user's folder, or its mode cannot be changed
};

// Makes sure the folder is private to `owner`: a real folder of the owner's own that group or others
// may use (its mode was changed, by hand or by a tool) is closed again (mode 0700) through a handle
// opened without following links, so what is changed is what was checked. Never changes anything else.
FolderPrivacy closeFolderToOthers(const std::filesystem::path& folder, uid_t owner) noexcept;

// Why the folder cannot serve as the channel folder, in the words shown to the user.
std::string notPrivateProblem(const std::filesystem::path& folder);

// Creates the folder with mode 0700 when it is missing (its parent must exist), closes a folder of
// the owner's own that is open to others, and checks that it is private to `owner`; throws
// ChannelError otherwise.
void preparePrivateFolder(const std::filesystem::path& folder, uid_t owner);

} // namespace lumivale::notifications
