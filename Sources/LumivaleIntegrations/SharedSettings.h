// The application's settings record as other processes of the user (the command-line tool) read
// it: the JSON bytes stored under "settings.v1" in the application's preferences domain.
#pragma once

#include "LumivaleCore/Settings.h"
#include "Platform/UserDefaults/DefaultsFolder.h"
#include "Platform/UserDefaults/UserDefaults.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::SharedSettings {

inline constexpr std::string_view key = "settings.v1";

const std::string& domain(); // the application's bundle identifier

// The caller's standard defaults when mainBundleID is the application's own identifier, otherwise
// the application's domain as a suite; null when that cannot be had.
std::shared_ptr<defaults::UserDefaults> defaults(std::optional<std::string_view> mainBundleID,
                                                 std::shared_ptr<defaults::UserDefaults> standard,
                                                 const defaults::DefaultsFolder& folder);

// Always a validated record: the stored one when the defaults hold data under the key that decodes
// as Settings, else the validated defaults.
Settings load(const defaults::UserDefaults* defaults);

} // namespace lumivale::SharedSettings
