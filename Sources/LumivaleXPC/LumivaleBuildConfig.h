// The product identity fixed when it is built (bundle identifier, signing team, application name)
// and the application's folder for its own files. The same values are compiled into both programs.
#pragma once

#include "Platform/FileSystem/UserFolders.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::LumivaleBuildConfig {

// Each is read from the build settings once, on first use, and kept for the life of the process.
const std::string& bundleID();
const std::string& teamID();
const std::string& appName();
// The name of the application's folder under the user's data folder: the application name.
const std::string& supportFolderName();

// The application's folder for state.json and history.json: <app name> in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share: UserFolders). Never created here (writers create it).
std::filesystem::path supportDirectory(const UserFolders& folders);

} // namespace lumivale::LumivaleBuildConfig
