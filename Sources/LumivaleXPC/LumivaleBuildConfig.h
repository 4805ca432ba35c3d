// The product identity fixed when it is built (bundle identifier, signing team, application name)
// and the application's folder for its own files. The same values are compiled into both programs.
#pragma once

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

// The application's folder for state.json and history.json: $XDG_DATA_HOME/<app name>, or
// <home>/.local/share/<app name> when XDG_DATA_HOME is unset, empty or not an absolute path.
// Computed from the environment at every call; never created here (writers create it).
std::filesystem::path supportDirectory();

// The same rule on given values, for callers and tests that supply their own environment.
// `home` is used when XDG_DATA_HOME does not count; an empty or relative home counts as "/".
std::filesystem::path supportDirectory(std::optional<std::string_view> xdgDataHome, std::string_view home);

} // namespace lumivale::LumivaleBuildConfig
