// Where the user's preferences domains live: $XDG_CONFIG_HOME/<bundle id>/<domain>.json, with the
// XDG default ~/.config when the variable is unset or not absolute (UserFolders).
#pragma once

#include "Platform/FileSystem/UserFolders.h"
#include "Platform/UserDefaults/FileUserDefaults.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::defaults {

// A name usable as one file name: not empty, not "." or "..", without "/" or NUL.
bool isPlainFileName(std::string_view name);

class DefaultsFolder {
public:
    explicit DefaultsFolder(std::optional<std::filesystem::path> folder, AtomicWriter writer = {});

    // The user's configuration folder / bundleID; no folder when the bundle identifier is not a
    // plain file name.
    static DefaultsFolder forProduct(const UserFolders& folders, std::string_view bundleID, AtomicWriter writer = {});

    const std::optional<std::filesystem::path>& folder() const { return folder_; }

    // The domain's defaults; null when there is no folder or the domain is not a plain file name.
    std::shared_ptr<UserDefaults> suite(std::string_view domain) const;

private:
    std::optional<std::filesystem::path> folder_;
    AtomicWriter writer_;
};

} // namespace lumivale::defaults
